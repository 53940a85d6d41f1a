#include "mod_runtime/math_module.h"

#include "mod_runtime/math_functions.h"
#include "rune/module.h"

namespace mod_runtime {

// Floats take only floats, as the engine's own float functions do: `math::sin(1)` is refused.
base::Status install_math_module(rune::ContextBuilder& context) {
    rune::Module module("math");
    module.function("sin", [](double x) { return math::sin(x); });
    module.function("cos", [](double x) { return math::cos(x); });
    module.function("tan", [](double x) { return math::tan(x); });
    module.function("atan2", [](double y, double x) { return math::atan2(y, x); });
    module.function("lerp", [](double from, double to, double t) { return math::lerp(from, to, t); });
    module.function("float", [](int64_t i) { return math::to_float(i); });
    module.function("int", [](double x) { return math::to_int(x); });
    module.function("round", [](double x, int64_t digits) { return math::round(x, digits); });
    module.constant("PI", rune::Value::f64(math::PI));
    module.constant("TAU", rune::Value::f64(math::TAU));
    return context.install(std::move(module));
}

}  // namespace mod_runtime
