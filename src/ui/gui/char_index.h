#pragma once
// Byte offsets and character indices of UTF-8 text. The text edit counts in characters and
// the code editor in bytes; both convert through these, so a position never lands inside a
// character.
#include <cstddef>
#include <string_view>

#include "base/text.h"

namespace ui::gui {

inline bool is_char_boundary(std::string_view text, std::size_t pos) {
    return pos == text.size() || (pos < text.size() && !base::is_utf8_continuation(text[pos]));
}

// The byte after the character that starts at `pos` (the text's end at most).
inline std::size_t next_char_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    ++pos;
    while (pos < text.size() && base::is_utf8_continuation(text[pos])) ++pos;
    return pos;
}

// The start of the character that ends at `pos` (0 at least).
inline std::size_t previous_char_boundary(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) return text.size();
    --pos;
    while (pos > 0 && base::is_utf8_continuation(text[pos])) --pos;
    return pos;
}

// The boundary at or before `pos`.
inline std::size_t floor_char_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    while (pos > 0 && base::is_utf8_continuation(text[pos])) --pos;
    return pos;
}

// Characters in the bytes [from, to).
inline std::size_t count_chars(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < text.size(); ++i) n += !base::is_utf8_continuation(text[i]);
    return n;
}

inline std::size_t char_index_of(std::string_view text, std::size_t byte) {
    return count_chars(text, 0, byte < text.size() ? byte : text.size());
}

// The byte of character `index` counted from `from`; past the end gives the text's length.
inline std::size_t byte_of_char(std::string_view text, std::size_t index, std::size_t from = 0) {
    std::size_t pos = from;
    for (; index > 0 && pos < text.size(); --index) pos = next_char_boundary(text, pos);
    return pos;
}

}  // namespace ui::gui
