#pragma once
// Unicode character classes and simple case mapping for the standard modules: the shared
// set of the base library, under the names the modules use.
#include "base/text.h"
#include "base/unicode.h"

namespace rune::stdlib {

using base::is_alphabetic;
using base::is_alphanumeric;
using base::is_control;
using base::is_lowercase;
using base::is_numeric;
using base::is_uppercase;
using base::to_lower;
using base::to_upper;
inline bool is_whitespace(char32_t c) { return base::is_unicode_space(c); }

}  // namespace rune::stdlib
