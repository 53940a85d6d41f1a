#pragma once
// The `math` script module: sin, cos, tan, atan2, lerp, float, int, round, PI and TAU.
#include "base/result.h"
#include "rune/context.h"

namespace mod_runtime {

base::Status install_math_module(rune::ContextBuilder& context);

}  // namespace mod_runtime
