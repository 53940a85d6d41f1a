#include "mod_runtime/math_module.h"

#include "mod_runtime/math_functions.h"
#include "rune/stdlib/args.h"

namespace mod_runtime {
namespace {

using rune::Value;
using rune::Vm;

template <double (*F)(double)>
bool unary(Vm& vm, Value* a, uint32_t, Value& out) {
    double x = 0;
    if (!rune::stdlib::arg_f64(vm, a, 0, x)) return false;
    out = Value::f64(F(x));
    return true;
}

bool atan2(Vm& vm, Value* a, uint32_t, Value& out) {
    double y = 0, x = 0;
    if (!rune::stdlib::arg_f64(vm, a, 0, y) || !rune::stdlib::arg_f64(vm, a, 1, x)) return false;
    out = Value::f64(math::atan2(y, x));
    return true;
}

bool lerp(Vm& vm, Value* a, uint32_t, Value& out) {
    double from = 0, to = 0, t = 0;
    if (!rune::stdlib::arg_f64(vm, a, 0, from) || !rune::stdlib::arg_f64(vm, a, 1, to) ||
        !rune::stdlib::arg_f64(vm, a, 2, t))
        return false;
    out = Value::f64(math::lerp(from, to, t));
    return true;
}

bool to_float(Vm& vm, Value* a, uint32_t, Value& out) {
    int64_t i = 0;
    if (!rune::stdlib::arg_i64(vm, a, 0, i)) return false;
    out = Value::f64(math::to_float(i));
    return true;
}

bool to_int(Vm& vm, Value* a, uint32_t, Value& out) {
    double x = 0;
    if (!rune::stdlib::arg_f64(vm, a, 0, x)) return false;
    out = Value::i64(math::to_int(x));
    return true;
}

bool round(Vm& vm, Value* a, uint32_t, Value& out) {
    double x = 0;
    int64_t digits = 0;
    if (!rune::stdlib::arg_f64(vm, a, 0, x) || !rune::stdlib::arg_i64(vm, a, 1, digits)) return false;
    out = Value::f64(math::round(x, digits));
    return true;
}

}  // namespace

void install_math_module(rune::ContextBuilder& context) {
    context.module("math")
        .function("sin", 1, unary<math::sin>)
        .function("cos", 1, unary<math::cos>)
        .function("tan", 1, unary<math::tan>)
        .function("atan2", 2, atan2)
        .function("lerp", 3, lerp)
        .function("float", 1, to_float)
        .function("int", 1, to_int)
        .function("round", 2, round)
        .constant("PI", Value::f64(math::PI))
        .constant("TAU", Value::f64(math::TAU));
}

}  // namespace mod_runtime
