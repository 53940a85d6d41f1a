#pragma once
// Unicode character classes and simple case mapping, shared by the script engine and the
// markup and stylesheet readers. They go through the C library's UTF-8 locale, used without
// touching the process-wide locale.
namespace base {

bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_numeric(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
bool is_control(char32_t c);
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);

}  // namespace base
