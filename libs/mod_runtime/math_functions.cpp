/*
 * Stateless number helpers behind the script's math functions. They wrap the standard library and
 * give a defined result where a plain cast to an integer would be undefined.
 */
#include "mod_runtime/math_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mod_runtime::math {

double sin(double radians) { return std::sin(radians); }
double cos(double radians) { return std::cos(radians); }
double tan(double radians) { return std::tan(radians); }
double atan2(double y, double x) { return std::atan2(y, x); }

double lerp(double a, double b, double t) {
    // Built in ISO mode, where the compiler never contracts these into a fused multiply-add.
    return (b - a) * t + a;
}

double to_float(int64_t value) { return static_cast<double>(value); }

int64_t to_int(double value) {
    if (std::isnan(value)) return 0;
    const double f = std::floor(value);
    // The bound is 2^63 because the largest int64_t has no exact double; the lower bound, -2^63,
    // has one and may be cast.
    if (f >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (f < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

double round(double x, int64_t digits) {
    // Scales up, rounds and scales back: 0.125 with 2 digits becomes 12.5, then 13, then 0.13.
    const double p = std::pow(10.0, static_cast<double>(std::clamp<int64_t>(digits, 0, 12)));
    return std::round(x * p) / p;
}

}  // namespace mod_runtime::math
