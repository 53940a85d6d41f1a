#pragma once
// The float helpers of the `math` script module. Pure functions of their arguments; the
// script engine checks argument counts and kinds (an integer is never taken for a float).
#include <cstdint>

namespace mod_runtime::math {

inline constexpr double PI = 3.141592653589793;
inline constexpr double TAU = 6.283185307179586;

double sin(double radians);
double cos(double radians);
double tan(double radians);
// The angle of the point (x, y), from -PI to PI.
double atan2(double y, double x);
// (b - a) * t + a, each step rounded; no fused multiply-add, no clamping of t.
double lerp(double a, double b, double t);
double to_float(int64_t value);
// Floor, saturating at the ends of the signed 64-bit range; NaN gives 0.
int64_t to_int(double value);
// x rounded to `digits` decimal places (clamped to 0..12), halves away from zero.
double round(double x, int64_t digits);

}  // namespace mod_runtime::math
