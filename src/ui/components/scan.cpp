/*
 * Small text helpers that cut, trim, lower and convert UTF-8 strings which may be ill-formed. The
 * functions that look beyond ASCII walk the text through next_code_point, which turns each bad
 * byte into U+FFFD and moves on, so their loops always end. Several return views into the caller's
 * text, which must outlive them.
 */
#include "ui/components/scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "base/unicode.h"

namespace ui::components::scan {

// pos must be below text.size(), as the lead byte is read unchecked. A stray continuation byte or
// a sequence cut short uses up one byte: a lone C3 at the end wants two bytes, finds one, and
// gives U+FFFD with pos moved by 1.
char32_t next_code_point(std::string_view text, size_t& pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    bool well_formed = length != 0 && pos + length <= text.size();
    for (size_t i = 1; well_formed && i < length; ++i)
        well_formed = base::is_utf8_continuation(text[pos + i]);
    if (!well_formed) {
        ++pos;
        return 0xFFFD;
    }
    return base::decode_utf8(text, pos);
}

bool is_space(char32_t c) { return base::is_unicode_space(c); }

bool is_letter(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // U+FFFD stands for a broken byte here, so it is refused before the Unicode lookup.
    return c != 0xFFFD && base::is_alphabetic(c);
}

bool is_name_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    return c != 0xFFFD && base::is_alphanumeric(c);
}

size_t name_length(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // The code point is read through a copy, so pos stays in front of the character that ends
        // the name. The result is in bytes, not characters: "ab c" gives 2.
        size_t next = pos;
        if (!is_name_char(next_code_point(text, next))) break;
        pos = next;
    }
    return pos;
}

namespace {
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::string_view trim_start(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (!is_ascii_space(byte)) break;
            ++pos;
            continue;
        }
        size_t next = pos;
        if (!is_space(next_code_point(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim(std::string_view text) {
    text = trim_start(text);
    // Most values are ASCII: trailing ASCII spaces come off without decoding.
    while (!text.empty() && is_ascii_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // A last byte below 0x80 is now known to be no space, so the work is done. Otherwise the text
    // is decoded from the front, and keep remembers the end of the last non-space, which leaves
    // inner spaces alone.
    if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return text;
    size_t keep = 0;
    for (size_t pos = 0; pos < text.size();)
        if (!is_space(next_code_point(text, pos))) keep = pos;
    return text.substr(0, keep);
}

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        // A real U+FFFD in the text is three bytes long, so a length of 1 marks a replaced bad
        // byte.
        if (c == 0xFFFD && pos - start == 1)
            out += text[start];  // an ill-formed byte stays as it was
        else
            base::append_utf8(out, base::to_lower(c));
    }
    return out;
}

// Returns the text itself when there is nothing to lower, and otherwise a view of buffer. That
// view goes stale when buffer is changed or reused for another call.
std::string_view lower_ascii(std::string_view text, std::string& buffer) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return text;
    buffer = base::to_lower_ascii(text);
    return buffer;
}

std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> pieces;
    // start is npos between pieces, so runs of spaces give no empty pieces: " a  bc" yields "a"
    // and "bc".
    size_t pos = 0, start = std::string_view::npos;
    while (pos < text.size()) {
        const size_t here = pos;
        const bool space = is_space(next_code_point(text, pos));
        if (space && start != std::string_view::npos) {
            pieces.push_back(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<float> parse_number(std::string_view text) {
    // from_chars takes no "+", but a written plus sign is an ordinary decimal form.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The whole text has to be a number, so "12px" gives nothing. from_chars accepts "inf" and
    // "nan", hence the finite test, and reports "1e99" as out of range for a float.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Limits are tested before the cast because converting an out-of-range float to int is undefined.
// With high at the largest int, the float limit rounds up to 2147483648, and any float below that
// still fits. Fractions are cut, so 3.9 gives 3.
int saturate_int(float value, int low, int high) {
    if (std::isnan(value)) return low <= 0 && high >= 0 ? 0 : low;
    if (value <= static_cast<float>(low)) return low;
    if (value >= static_cast<float>(high)) return high;
    return static_cast<int>(value);
}

}  // namespace ui::components::scan
