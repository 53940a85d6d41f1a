#pragma once
// Small text helpers over UTF-8 std::string.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Whether a byte continues a UTF-8 sequence (10xxxxxx) rather than starting a character.
inline bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Replaces every ill-formed sequence by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t decode_utf8(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t code_point);

// Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// Trimming: the ASCII forms cover space, tab, CR, LF, FF and VT; the Unicode forms every
// White_Space code point (the text must be valid UTF-8).
std::string_view trim_ascii(std::string_view text);
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

std::string to_lower_ascii(std::string_view text);
// The Unicode lower-case mapping of the whole text: each letter's lower-case form, with the
// two rules that look beyond one code point (capital I with dot above becomes i and a
// combining dot; capital sigma at the end of a word becomes final sigma). Text that is not
// valid UTF-8 only has its ASCII letters lowered.
std::string to_lower(std::string_view text);
// Every CR LF as a lone LF; a CR on its own stays.
std::string crlf_to_lf(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

std::vector<std::string_view> split(std::string_view text, char separator);

// A copy of the text with every `a` and every `b` replaced by `with`.
std::string replace_chars(std::string_view text, char a, char b, char with);

}  // namespace base
