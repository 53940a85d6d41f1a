/*
 * Pins the plain C++ math functions to exact results, without a script engine in between.
 * Comparisons use EXPECT_EQ on doubles, so a change in the order of operations or in rounding
 * shows up even when it only affects the last bit. Edge cases cover NaN, infinities, overflow and
 * the limits of int64_t.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "mod_runtime/math_functions.h"

namespace math = mod_runtime::math;

TEST(Math, Constants) {
    EXPECT_EQ(std::bit_cast<uint64_t>(math::PI), 0x400921FB54442D18u);
    // Doubling raises only the exponent, from 0x400 to 0x401, so the remaining bits equal those of
    // PI.
    EXPECT_EQ(std::bit_cast<uint64_t>(math::TAU), 0x401921FB54442D18u);
    EXPECT_EQ(math::TAU, math::PI * 2.0);
}

TEST(Math, Trigonometry) {
    EXPECT_EQ(math::sin(1.0), 0.8414709848078965);
    EXPECT_EQ(math::atan2(1.0, 0.0), 1.5707963267948966);
    EXPECT_EQ(math::atan2(0.0, -1.0), 3.141592653589793);
    EXPECT_EQ(math::cos(0.0), 1.0);
    EXPECT_EQ(math::tan(0.0), 0.0);
}

TEST(Math, Lerp) {
    EXPECT_EQ(math::lerp(0.0, 10.0, 0.25), 2.5);
    EXPECT_EQ(math::lerp(0.0, 10.0, 2.0), 20.0);
    EXPECT_EQ(math::lerp(10.0, 0.0, -1.0), 20.0);
    EXPECT_EQ(math::lerp(1e16, 1.0, 1.0), 0.0);
}

TEST(Math, Conversions) {
    EXPECT_EQ(math::to_float(3), 3.0);
    EXPECT_EQ(math::to_float(9007199254740993), 9007199254740992.0);  // ties to even
    // to_int rounds towards minus infinity, so -0.5 gives -1. Values outside int64_t stop at its
    // limits, and NaN gives 0.
    struct {
        double x;
        int64_t expected;
    } cases[] = {{2.7, 2},
                 {-2.5, -3},
                 {-0.5, -1},
                 {std::nan(""), 0},
                 {1e300, std::numeric_limits<int64_t>::max()},
                 {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
                 {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
                 {-1e300, std::numeric_limits<int64_t>::min()},
                 {-std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(math::to_int(c.x), c.expected) << c.x;
}

TEST(Math, Round) {
    // Digits are held to 0 through 12: -1 acts like 0, and 20 like 12. The double nearest 1.005
    // lies slightly below it, so scaling by 100 gives less than 100.5 and the result is 1.0.
    // Scaling 1e300 by 1e12 overflows to infinity.
    struct {
        double x;
        int64_t digits;
        double expected;
    } cases[] = {{2.5, 0, 3.0},      {-2.5, 0, -3.0},  {3.14159, 2, 3.14}, {3.14159, -1, 3.0},
                 {0.1234567890123456, 20, 0.123456789012}, {1.005, 2, 1.0},
                 {1e300, 12, std::numeric_limits<double>::infinity()}};
    for (const auto& c : cases) EXPECT_EQ(math::round(c.x, c.digits), c.expected) << c.x << " " << c.digits;
    EXPECT_TRUE(std::isnan(math::round(std::nan(""), 2)));
}
