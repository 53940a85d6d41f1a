#pragma once
// The format strings of println!, format! and friends: literal text and `{arg:spec}`
// placeholders.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rune/value_format.h"

namespace rune::compiler {

struct FormatPiece {
    enum class Ref : uint8_t { Text, Next, Index, Name };
    Ref ref = Ref::Text;
    std::string text;   // Text
    size_t index = 0;   // Index
    std::string name;   // Name
    std::optional<FormatSpec> spec;  // absent: plain Display
};

// Fails with the compile error's text.
std::expected<std::vector<FormatPiece>, std::string> parse_format_string(std::string_view text);

}  // namespace rune::compiler
