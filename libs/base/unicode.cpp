#include "base/unicode.h"

#include <locale.h>
#include <wctype.h>

namespace base {
namespace {
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}
wint_t w(char32_t c) { return static_cast<wint_t>(c); }
}  // namespace

bool is_alphabetic(char32_t c) { return iswalpha_l(w(c), utf8_locale()); }
bool is_numeric(char32_t c) { return iswdigit_l(w(c), utf8_locale()) || (c > 0x7f && iswalnum_l(w(c), utf8_locale()) && !iswalpha_l(w(c), utf8_locale())); }
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_lowercase(char32_t c) { return iswlower_l(w(c), utf8_locale()); }
bool is_uppercase(char32_t c) { return iswupper_l(w(c), utf8_locale()); }
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }
char32_t to_lower(char32_t c) { return static_cast<char32_t>(towlower_l(w(c), utf8_locale())); }
char32_t to_upper(char32_t c) { return static_cast<char32_t>(towupper_l(w(c), utf8_locale())); }

}  // namespace base
