/*
 * Decodes the code point at a byte position; an ill-formed sequence gives U+FFFD with length 1, so
 * a scan resumes at the very next byte.
 */
#include "rune/utf8.h"

namespace rune {

// `pos` must be below text.size(): the lead byte is read unchecked.
Decoded decode_at(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};
    uint32_t length;
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
        // The narrowed second byte refuses overlong forms (E0, F0), surrogates (ED) and code
        // points above U+10FFFF (F4).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }
    if (pos + length > text.size()) return {0xFFFD, 1, false};
    for (uint32_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return {0xFFFD, 1, false};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, length, true};
}

}  // namespace rune
