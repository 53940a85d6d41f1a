// The `math` natives as registered in a context, called the way the VM calls them.
#include <gtest/gtest.h>

#include "native_calls.h"

using namespace mod_runtime;
using rune::Value;

namespace {

struct MathCalls : NativeCalls {
    // std::get throws if the call was refused, so a missing function, a wrong argument count or a
    // raised error fails the test instead of yielding a number.
    double f(std::string_view name, std::vector<Value> args) {
        return std::get<Value>(call("math", name, std::move(args))).as_f64();
    }
    // True for each kind of refusal alike; it does not tell a wrong argument count from a raised
    // error.
    bool fails(std::string_view name, std::vector<Value> args) {
        return std::holds_alternative<std::string>(call("math", name, std::move(args)));
    }
};
}  // namespace

TEST(MathModule, RegisteredFunctionsAndConstants) {
    MathCalls m;
    EXPECT_EQ(m.f("sin", {Value::f64(1.0)}), 0.8414709848078965);
    EXPECT_EQ(m.f("atan2", {Value::f64(0.0), Value::f64(-1.0)}), 3.141592653589793);
    // 1 - 1e16 rounds to -1e16, so start + (end - start) * t gives 0, not the end value 1.
    EXPECT_EQ(m.f("lerp", {Value::f64(1e16), Value::f64(1.0), Value::f64(1.0)}), 0.0);
    EXPECT_EQ(m.f("float", {Value::i64(3)}), 3.0);
    EXPECT_EQ(std::get<Value>(m.call("math", "int", {Value::f64(-2.5)})).as_i64(), -3);
    EXPECT_EQ(m.f("round", {Value::f64(3.14159), Value::i64(2)}), 3.14);
    EXPECT_EQ(m.f("round", {Value::f64(2.5), Value::u64(0)}), 3.0);
    EXPECT_EQ(m.context->constant(rune::hash_path({"math", "PI"}))->as_f64(), 3.141592653589793);
    EXPECT_EQ(m.context->constant(rune::hash_path({"math", "TAU"}))->as_f64(), 6.283185307179586);
}

// Integers and floats are not converted into each other, even where the value would fit. round
// with one argument is refused by its count, and UINT64_MAX because it exceeds the signed 64-bit
// range.
TEST(MathModule, StrictArgumentKinds) {
    MathCalls m;
    EXPECT_TRUE(m.fails("sin", {Value::i64(1)}));
    EXPECT_TRUE(m.fails("float", {Value::f64(3.5)}));
    EXPECT_TRUE(m.fails("int", {Value::i64(3)}));
    EXPECT_TRUE(m.fails("round", {Value::f64(2.5)}));
    EXPECT_TRUE(m.fails("round", {Value::f64(2.5), Value::f64(2.0)}));
    EXPECT_TRUE(m.fails("float", {Value::u64(UINT64_MAX)}));
    EXPECT_TRUE(m.fails("lerp", {Value::f64(0.0), Value::i64(1), Value::f64(0.5)}));
}
