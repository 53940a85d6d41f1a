#pragma once
// The shortest decimal digits that read back as the same double, for writers that lay them
// out in their own way (with or without an exponent).
#include <string>

namespace base {

struct FloatDigits {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros; "0" for zero
    int point = 1;       // the value is 0.digits times ten to the power point
};

// For finite values.
FloatDigits shortest_digits(double value);

}  // namespace base
