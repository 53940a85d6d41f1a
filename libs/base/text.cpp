/*
 * Validates, decodes, writes, trims, lower-cases and splits UTF-8 text. The strict checking sits
 * in utf8_sequence_length, which is_valid_utf8 and to_valid_utf8 share; decode_utf8 leaves those
 * checks out, so to_lower validates before it decodes. The trimming functions and split return
 * views into the caller's text, which must outlive them, while the other functions that return
 * text build a new string.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace base {
namespace {

// Length of the well-formed sequence starting at text[pos], or 0 when it is ill-formed.
size_t utf8_sequence_length(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    size_t length;
    // Bounds for the second byte, narrowed below for the leads where the full range would let in
    // overlong forms, surrogates or values that are too large. E0 80 80, for example, would be a
    // three-byte form of U+0000.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. They end in
    // the last branch, together with stray continuation bytes and leads from F5 up.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which rely on the whole sequence lying inside the text.
    if (pos + length > text.size()) return 0;
    if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!is_utf8_continuation(text[pos + i])) return 0;
    return length;
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        // Long ASCII runs (Base64, source code) are the common case: check them a word at a time.
        uint64_t word;
        // memcpy reads the word without needing alignment, and the mask tests the top bit of all
        // eight bytes at once. With fewer than eight bytes left, or a non-ASCII byte among them,
        // the code below takes one sequence and the loop tries again.
        while (pos + sizeof word <= text.size() &&
               (std::memcpy(&word, text.data() + pos, sizeof word), (word & 0x8080808080808080ULL) == 0))
            pos += sizeof word;
        // The word loop may have used up the text, and utf8_sequence_length needs a byte to read
        // at pos.
        if (pos == text.size()) break;
        const size_t length = utf8_sequence_length(text, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = utf8_sequence_length(text, pos);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by a single byte so that a good character right after the bad byte is still
            // found: E2 followed by "A" gives U+FFFD and then "A".
            ++pos;
        } else {
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

char32_t decode_utf8(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The caller makes sure that pos is inside the text. Each call advances pos by at least one
    // byte, which is what ends the loops built on it.
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return text[pos++];
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // For E2 82 AC that is 2, then 0x82, then 0x20AC, the euro sign.
    char32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length && pos + i < text.size(); ++i) cp = (cp << 6) | (byte(pos + i) & 0x3F);
    // A sequence cut off by the end of the text must not carry `pos` past it.
    pos = std::min(pos + length, text.size());
    return cp;
}

// The inverse of decode_utf8: the size of the code point picks the number of bytes, and each
// continuation byte carries six bits. U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trim_unicode_end(std::string_view text) {
    // Walk forward remembering where the trailing run of spaces began: UTF-8 can't be
    // decoded backwards without re-synchronising anyway.
    size_t keep = 0;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = decode_utf8(text, pos);
        // decode_utf8 has already moved pos past the character, so keep is the end of the last one
        // that isn't a space. Spaces between words are covered by the next such character, and
        // text made only of spaces leaves keep at 0.
        if (!is_unicode_space(cp)) keep = pos;
    }
    return text.substr(0, keep);
}

std::string_view trim_unicode_start(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Decoding advances a copy, so that pos still points at the first character that isn't a
        // space when the loop stops.
        size_t next = pos;
        if (!is_unicode_space(decode_utf8(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_unicode(std::string_view text) {
    // Visible ASCII at both ends cannot be part of a space, and trimming the end decodes the
    // whole text: names looked up every frame nearly always take this way.
    auto visible_ascii = [](char c) { return c > 0x20 && c < 0x7F; };
    // Bytes from 0x80 up fail this test whether char is signed or not, so text with a non-ASCII
    // character at either end takes the slow path.
    if (!text.empty() && visible_ascii(text.front()) && visible_ascii(text.back())) return text;
    return trim_unicode_start(trim_unicode_end(text));
}

std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped, so CR CR LF becomes CR LF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

locale_t utf8_ctype() {
    // Created once and kept for the life of the process. Passing it explicitly keeps the results
    // independent of the locale chosen with setlocale.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

bool is_letter(char32_t c) { return iswalpha_l(static_cast<wint_t>(c), utf8_ctype()); }

}  // namespace

std::string to_lower(std::string_view text) {
    if (!is_valid_utf8(text)) return to_lower_ascii(text);
    std::string out;
    out.reserve(text.size());
    // Holds the original character before the current one, for the sigma rule; 0 means the start
    // of the text.
    char32_t previous = 0;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        if (c < 0x80) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (c == U'\u0130') {
            out += "i\u0307";
        } else if (c == U'\u03A3') {
            // The look ahead decodes with its own position, so the next character is still there
            // for the next turn. A sigma after a letter and before a non-letter or the end becomes
            // the final form; a sigma standing alone has no letter before it and becomes the
            // ordinary one.
            size_t after = pos;
            const bool ends_word = pos == text.size() || !is_letter(decode_utf8(text, after));
            append_utf8(out, previous && is_letter(previous) && ends_word ? U'\u03C2' : U'\u03C3');
        } else {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8_ctype())));
        }
        previous = c;
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    // ASCII lowering keeps the length, so texts of different size can be told apart without making
    // the two copies.
    return a.size() == b.size() && to_lower_ascii(a) == to_lower_ascii(b);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    // Empty parts are kept, so n separators give n + 1 parts: "a,,b" split at "," gives "a", ""
    // and "b". Empty text gives one empty part, so the result always has a back().
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t pos; (pos = text.find(separator, start)) != std::string_view::npos; start = pos + 1)
        parts.push_back(text.substr(start, pos - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string replace_chars(std::string_view text, char a, char b, char with) {
    std::string out(text);
    for (char& c : out)
        if (c == a || c == b) c = with;
    return out;
}

}  // namespace base
