// std::f64. Float parameters take floats only: an integer for a float is refused.
#include <cmath>
#include <numbers>

#include "rune/context.h"
#include "rune/stdlib/args.h"
#include "rune/stdlib/modules.h"
#include "rune/stdlib/traits.h"

namespace rune::stdlib {
namespace {

// Wraps a one-argument math function as a native. F is a template parameter, so unary<F> is itself
// a plain function that can be registered with no stored state. Argument 0 is the receiver; when
// arg_f64 refuses it, the false is passed on and out stays untouched.
template <double (*F)(double)>
bool unary(Vm& vm, Value* a, uint32_t, Value& out) {
    double x{};
    if (!arg_f64(vm, a, 0, x)) return false;
    out = Value::f64(F(x));
    return true;
}

// Registers `x.name()` for a pure F: the VM's method sites call F itself on a float receiver.
template <double (*F)(double)>
void pure(ModuleBuilder& m, std::string_view name) {
    // F goes in twice: wrapped, for calls that arrive with Values and need the argument check, and
    // bare, for a receiver already known to be a float. The two agree because the wrapper does
    // nothing to x but call F.
    m.float_method(name, unary<F>, F);
}

// The two-argument form of unary: argument 0 is the receiver and becomes x, argument 1 becomes y.
// The || stops at the first refused argument, so one failure is raised, not two.
template <double (*F)(double, double)>
bool binary(Vm& vm, Value* a, uint32_t, Value& out) {
    double x{}, y{};
    if (!arg_f64(vm, a, 0, x) || !arg_f64(vm, a, 1, y)) return false;
    out = Value::f64(F(x, y));
    return true;
}

// Same shape as unary, for tests that answer a bool.
template <bool (*F)(double)>
bool predicate(Vm& vm, Value* a, uint32_t, Value& out) {
    double x{};
    if (!arg_f64(vm, a, 0, x)) return false;
    out = Value::boolean(F(x));
    return true;
}

// The std math functions are overloaded for several float types, so a template cannot simply take
// their address. These wrappers give it one function of doubles for each operation.
double f_abs(double x) { return std::fabs(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_cbrt(double x) { return std::cbrt(x); }
double f_floor(double x) { return std::floor(x); }
double f_ceil(double x) { return std::ceil(x); }
// Halves go away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
double f_round(double x) { return std::round(x); }
double f_exp(double x) { return std::exp(x); }
double f_exp2(double x) { return std::exp2(x); }
// Input outside the domain is no script error: ln of -1 is NaN and ln of 0 is negative infinity,
// as IEEE arithmetic has it.
double f_ln(double x) { return std::log(x); }
double f_log2(double x) { return std::log2(x); }
double f_log10(double x) { return std::log10(x); }
double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_asin(double x) { return std::asin(x); }
double f_acos(double x) { return std::acos(x); }
double f_atan(double x) { return std::atan(x); }
double f_to_degrees(double x) { return x * (180.0 / std::numbers::pi); }
double f_to_radians(double x) { return x * (std::numbers::pi / 180.0); }
double f_powf(double x, double y) { return std::pow(x, y); }
// A quotient of two rounded logarithms, so for base 2 or 10 the last digits may differ from f_log2
// and f_log10.
double f_log(double x, double b) { return std::log(x) / std::log(b); }
// The receiver is the y coordinate: y.atan2(x).
double f_atan2(double y, double x) { return std::atan2(y, x); }
// The quotient that leaves a remainder of zero or more. Truncation rounds toward zero, so a
// negative fmod means q is one step off, in a direction set by the sign of y: -7 by 2 truncates to
// -3 and becomes -4, while -7 by -2 truncates to 3 and becomes 4. Both leave 1.
double f_div_euclid(double x, double y) {
    double q = std::trunc(x / y);
    if (std::fmod(x, y) < 0) return y > 0 ? q - 1 : q + 1;
    return q;
}
// The partner of f_div_euclid. fmod takes the sign of x, so a negative result is raised by |y|;
// using |y| rather than y keeps this right for negative divisors: -7 by -2 gives -1 + 2 = 1.
double f_rem_euclid(double x, double y) {
    double r = std::fmod(x, y);
    return r < 0 ? r + std::fabs(y) : r;
}
// Rust's max/min ignore a NaN operand.
double f_max(double x, double y) { return std::fmax(x, y); }
double f_min(double x, double y) { return std::fmin(x, y); }
bool f_is_nan(double x) { return std::isnan(x); }
bool f_is_infinite(double x) { return std::isinf(x); }
bool f_is_finite(double x) { return std::isfinite(x); }
bool f_is_normal(double x) { return std::isnormal(x); }
bool f_is_subnormal(double x) { return std::fpclassify(x) == FP_SUBNORMAL; }

RUNE_NATIVE(powi) {
    double x{};
    int64_t e{};
    if (!arg_f64(vm, a, 0, x) || !arg_i64(vm, a, 1, e)) return false;
    // The exponent is an i32 in the script's contract but arrives as an i64, so the range is
    // tested here. Each i32 is exact as a double, so the cast below loses nothing.
    if (e < INT32_MIN || e > INT32_MAX) return vm.fail_argument(1, err::integer_conversion(ops::value_text(a[1]), "i32"));
    out = Value::f64(std::pow(x, static_cast<double>(e)));
    return true;
}
RUNE_NATIVE(clamp) {
    double x{}, lo{}, hi{};
    if (!arg_f64(vm, a, 0, x) || !arg_f64(vm, a, 1, lo) || !arg_f64(vm, a, 2, hi)) return false;
    // Written as a negated <= so that a NaN bound fails too: with lo > hi a NaN would compare
    // false and slip through.
    if (!(lo <= hi)) return vm.fail(err::panic("min > max, or either was NaN"));
    // A NaN x fails both comparisons and comes back as NaN.
    out = Value::f64(x < lo ? lo : x > hi ? hi : x);
    return true;
}
RUNE_NATIVE(to_i64) {
    double x{};
    // x itself is not used: the call makes sure the receiver is a float, since as_number below is
    // given the raw value.
    if (!arg_f64(vm, a, 0, x)) return false;
    return ops::as_number(vm, a[0], types::I64.hash, out);
}
RUNE_NATIVE(parse) {
    StringObj* s = nullptr;
    if (!arg_string(vm, a, 0, s)) return false;
    Value str = a[0];
    // The hash of String's parse::<f64>, so that f64::parse(s) and s.parse::<f64>() run the same
    // code and agree on results and errors. That method must be registered in the context before
    // this one is called.
    Hash h = hash_instance_fn(types::String.hash, hash_with_params(hash_ident("parse"), {types::F64.hash}));
    const NativeEntry* e = vm.context().lookup(h);
    return e->fn(vm, &str, 1, out);
}

}  // namespace

void install_float(ContextBuilder& cx) {
    const TypeInfo& F = types::F64;
    ModuleBuilder m = cx.module("std::f64");
    pure<f_abs>(m, "abs"); pure<f_sqrt>(m, "sqrt"); pure<f_cbrt>(m, "cbrt");
    pure<f_floor>(m, "floor"); pure<f_ceil>(m, "ceil"); pure<f_round>(m, "round");
    pure<f_exp>(m, "exp"); pure<f_exp2>(m, "exp2"); pure<f_ln>(m, "ln");
    pure<f_log2>(m, "log2"); pure<f_log10>(m, "log10"); pure<f_sin>(m, "sin");
    pure<f_cos>(m, "cos"); pure<f_tan>(m, "tan"); pure<f_asin>(m, "asin");
    pure<f_acos>(m, "acos"); pure<f_atan>(m, "atan");
    pure<f_to_degrees>(m, "to_degrees"); pure<f_to_radians>(m, "to_radians");
    // The arity given at registration counts the receiver, so x.powf(y) is 2 and clamp below is 3.
    m.method(F, "powf", 2, binary<f_powf>).method(F, "log", 2, binary<f_log>).method(F, "atan2", 2, binary<f_atan2>);
    m.method(F, "div_euclid", 2, binary<f_div_euclid>).method(F, "rem_euclid", 2, binary<f_rem_euclid>);
    m.method(F, "powi", 2, powi).method(F, "clamp", 3, clamp);
    m.method(F, "is_nan", 1, predicate<f_is_nan>).method(F, "is_infinite", 1, predicate<f_is_infinite>);
    m.method(F, "is_finite", 1, predicate<f_is_finite>).method(F, "is_normal", 1, predicate<f_is_normal>);
    m.method(F, "is_subnormal", 1, predicate<f_is_subnormal>);
    // The type parameter is part of the hash, so this entry answers to::<i64> and leaves to with
    // another type free for other entries.
    m.method(F, "to", hash_with_params(hash_ident("to"), {types::I64.hash}), 1, to_i64);
    m.associated(F, "parse", 1, parse);
    install_comparisons(m, F, true);
    // Must come after install_comparisons, whose generic max and min these replace; in the other
    // order the NaN rule of f_max and f_min would be lost.
    m.method(F, "max", 2, binary<f_max>).method(F, "min", 2, binary<f_min>);
    install_clone(m, F);
    // numeric_limits::min() is the smallest positive normal double, not the most negative one. MIN
    // therefore comes from lowest(), and min() goes to MIN_POSITIVE.
    m.constant("EPSILON", Value::f64(std::numeric_limits<double>::epsilon()))
        .constant("MIN", Value::f64(std::numeric_limits<double>::lowest()))
        .constant("MAX", Value::f64(std::numeric_limits<double>::max()))
        .constant("MIN_POSITIVE", Value::f64(std::numeric_limits<double>::min()))
        .constant("MIN_EXP", Value::i64(std::numeric_limits<double>::min_exponent))
        .constant("MAX_EXP", Value::i64(std::numeric_limits<double>::max_exponent))
        .constant("MIN_10_EXP", Value::i64(std::numeric_limits<double>::min_exponent10))
        .constant("MAX_10_EXP", Value::i64(std::numeric_limits<double>::max_exponent10))
        .constant("NAN", Value::f64(NAN))
        .constant("INFINITY", Value::f64(INFINITY))
        .constant("NEG_INFINITY", Value::f64(-INFINITY));
    namespace n = std::numbers;
    // std::numbers has no log2(10) or log10(2), so those two are computed at installation, and the
    // fractions are derived from the constants it does have.
    cx.module("std::f64::consts")
        .constant("PI", Value::f64(n::pi))
        .constant("TAU", Value::f64(2 * n::pi))
        .constant("E", Value::f64(n::e))
        .constant("SQRT_2", Value::f64(n::sqrt2))
        .constant("LN_2", Value::f64(n::ln2))
        .constant("LN_10", Value::f64(n::ln10))
        .constant("LOG2_E", Value::f64(n::log2e))
        .constant("LOG2_10", Value::f64(std::log2(10.0)))
        .constant("LOG10_E", Value::f64(n::log10e))
        .constant("LOG10_2", Value::f64(std::log10(2.0)))
        .constant("FRAC_PI_2", Value::f64(n::pi / 2))
        .constant("FRAC_PI_3", Value::f64(n::pi / 3))
        .constant("FRAC_PI_4", Value::f64(n::pi / 4))
        .constant("FRAC_PI_6", Value::f64(n::pi / 6))
        .constant("FRAC_PI_8", Value::f64(n::pi / 8))
        .constant("FRAC_1_PI", Value::f64(n::inv_pi))
        .constant("FRAC_2_PI", Value::f64(2 * n::inv_pi))
        .constant("FRAC_2_SQRT_PI", Value::f64(2 * n::inv_sqrtpi))
        .constant("FRAC_1_SQRT_2", Value::f64(1 / n::sqrt2));
}

}  // namespace rune::stdlib
