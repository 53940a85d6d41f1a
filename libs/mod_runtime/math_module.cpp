/*
 * Builds the script module `math` from a table of natives and two constants, then installs it in
 * the engine context. Each table entry joins a script name, parameter names and doc lines to a
 * lambda that forwards to mod_runtime::math. The module is complete before install, which takes it
 * by move.
 */
#include "mod_runtime/math_module.h"

#include "mod_runtime/math_functions.h"
#include "mod_runtime/native_record.h"
#include "rune/module.h"

namespace mod_runtime {

// Floats take only floats, as the engine's own float functions do: `math::sin(1)` is refused.
base::Status install_math_module(rune::ContextBuilder& context) {
    // Parameter names stand in the order of the lambda's parameters, so atan2 lists y before x.
    // `float` takes an integer and `round` an integer digit count; the remaining parameters are
    // floats, so a script converts an integer with `math::float` first.
    const NativeFn functions[] = {
        native("sin", {"radians"}, {" The sine of a float angle in radians."}, [](double x) { return math::sin(x); }),
        native("cos", {"radians"}, {" The cosine of a float angle in radians."}, [](double x) { return math::cos(x); }),
        native("tan", {"radians"}, {" The tangent of a float angle in radians."},
               [](double x) { return math::tan(x); }),
        native("atan2", {"y", "x"}, {" The angle in radians of the point `(x, y)`, from `-PI` to `PI`."},
               [](double y, double x) { return math::atan2(y, x); }),
        native("lerp", {"from", "to", "t"},
               {" The float `t` of the way from `from` to `to`: `(to - from) * t + from`; `t` is not clamped."},
               [](double from, double to, double t) { return math::lerp(from, to, t); }),
        native("float", {"value"}, {" The integer as a float: `math::float(3)` is `3.0`."},
               [](int64_t i) { return math::to_float(i); }),
        native("int", {"value"},
               {" The float rounded down to an integer: `math::int(2.7)` is `2`, `math::int(-0.5)` is `-1`;",
                " NaN gives 0."},
               [](double x) { return math::to_int(x); }),
        native("round", {"value", "digits"},
               {" The float rounded to `digits` decimal places (0 to 12), halves away from zero:",
                " `math::round(2.345, 2)` is `2.35`."},
               [](double x, int64_t digits) { return math::round(x, digits); }),
    };
    rune::Module module("math");
    // A failure returns here, before the context has been touched.
    TRY_VOID(add_functions(module, functions));
    module.constant("PI", rune::Value::f64(math::PI));
    module.constant("TAU", rune::Value::f64(math::TAU));
    return context.install(std::move(module));
}

}  // namespace mod_runtime
