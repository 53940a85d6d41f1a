#pragma once
// Unicode character classes and simple case mapping, through the C library's UTF-8 locale
// (used without touching the process-wide locale).
namespace rune::stdlib {

bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_numeric(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
bool is_whitespace(char32_t c);
bool is_control(char32_t c);
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);

}  // namespace rune::stdlib
