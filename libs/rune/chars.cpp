/*
 * Each function passes its character unchanged to the `stdlib` function of the same name, keeping
 * no rules of its own.
 */
#include "rune/chars.h"

#include "rune/stdlib/unicode.h"

namespace rune {

bool is_alphabetic(char32_t c) { return stdlib::is_alphabetic(c); }
bool is_alphanumeric(char32_t c) { return stdlib::is_alphanumeric(c); }
bool is_numeric(char32_t c) { return stdlib::is_numeric(c); }
char32_t to_lower(char32_t c) { return stdlib::to_lower(c); }
char32_t to_upper(char32_t c) { return stdlib::to_upper(c); }

}  // namespace rune
