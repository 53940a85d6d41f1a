#pragma once
// The character classes and case mapping of the scripts' `char` functions, for host code
// that must agree with them (word boundaries, colour names).
namespace rune {

bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_numeric(char32_t c);
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);

}  // namespace rune
