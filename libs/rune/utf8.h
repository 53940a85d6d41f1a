#pragma once
// A forgiving UTF-8 decoder for scanning text that may be ill-formed.
#include <cstdint>
#include <string_view>

namespace rune {

struct Decoded {
    char32_t code_point;  // U+FFFD when ill-formed
    uint32_t length;      // bytes taken, at least 1
    bool valid;
};

Decoded decode_at(std::string_view text, size_t pos);

}  // namespace rune
