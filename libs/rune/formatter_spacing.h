#pragma once
// Spacing within a line for the formatter: what goes between two tokens that sit on one
// line with only blanks between them.
#include <string_view>
#include <vector>

#include "rune/token.h"

namespace rune::fmt_spacing {

// What a token is to its neighbours, found in one pass over the file.
enum class Role : uint8_t {
    Other,
    Binary,    // an infix operator: one space on each side
    Prefix,    // a unary operator: its operand follows as written
    PipeOpen,  // `|` opening closure parameters: they follow as written
    PipeClose, // the `|` closing them, or the `||` of none: one space follows
    Generic,   // `<`, `>` and `,` of a turbofish: kept as written on both sides
};
std::vector<Role> roles(const std::vector<Token>& tokens);

// The text between tokens i - 1 and i: the original gap, one space or nothing.
std::string_view gap(const std::vector<Token>& tokens, const std::vector<Role>& roles, size_t i, std::string_view original);

}  // namespace rune::fmt_spacing
