/*
 * Lets std::to_chars write the shortest scientific form, then takes that text apart into sign,
 * digits and exponent.
 */
#include "base/float_digits.h"

#include <charconv>
#include <string_view>

namespace base {

FloatDigits shortest_digits(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    FloatDigits out;
    if (text.starts_with('-')) {
        out.negative = true;
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') out.digits += c;
    int exponent = 0;
    // std::from_chars reads a minus sign but refuses a plus, so the plus is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // One digit stands before the point in scientific form: 150 is "1.5e+02", giving digits "15"
    // and point 3.
    out.point = exponent + 1;
    return out;
}

}  // namespace base
