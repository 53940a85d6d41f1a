#pragma once
// Unicode character classes and case mapping, shared by the script engine, the markup and
// stylesheet readers, the editor and the assistant's settings. One set, on ICU's tables, so
// every part of the app agrees on what a letter is and how text lower-cases.
#include <string>
#include <string_view>

namespace base {

bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_numeric(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
bool is_control(char32_t c);
// Simple one-to-one mappings; a character without one maps to itself.
char32_t to_lower(char32_t c);
char32_t to_upper(char32_t c);

// Full case mapping of UTF-8 text in the root locale: "ß" upper-cases to "SS", a final
// sigma lower-cases to "ς". Ill-formed bytes are copied as they are.
std::string lower_case(std::string_view utf8);
std::string upper_case(std::string_view utf8);

}  // namespace base
