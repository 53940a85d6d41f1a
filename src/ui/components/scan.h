#pragma once
// Text scanning shared by the markup and stylesheet readers. Every helper accepts any bytes:
// an ill-formed UTF-8 sequence reads as one code point that is neither a letter nor a space.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::components::scan {

// The code point at `pos`, advancing `pos` (never past the end).
char32_t next_code_point(std::string_view text, size_t& pos);

bool is_space(char32_t c);
bool is_letter(char32_t c);  // any script
// Letters and digits of any script, "_" and "-": the characters of tag, class and id names.
bool is_name_char(char32_t c);
// The length in bytes of the run of name characters at the start of `text`.
size_t name_length(std::string_view text);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string to_lower(std::string_view text);  // every letter, any script
// `text` with ASCII letters lower-cased: `text` itself when it has no upper case, else `buffer`.
std::string_view lower_ascii(std::string_view text, std::string& buffer);

// Pieces between runs of white space; no empty pieces.
std::vector<std::string_view> split_spaces(std::string_view text);

// A decimal floating-point number spanning the whole text (optional sign, fraction, exponent);
// infinities, NaN and out-of-range values do not read.
std::optional<float> parse_number(std::string_view text);

// Float to integer steps that saturate and turn NaN into 0, where a plain cast is undefined.
int saturate_int(float value, int low, int high);

}  // namespace ui::components::scan
