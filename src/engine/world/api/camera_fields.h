#pragma once
// The camera as scripts write it: the number conversion of the numeric fields.
#include "base/result.h"
#include "rune/value.h"

namespace engine::world::api {

// A float, a signed integer or an unsigned one below 2^63 as a 32-bit float; anything else
// fails with "expected a number". No range check: NaN and infinities pass.
base::Result<float> number_arg(const rune::Value& value);

}  // namespace engine::world::api
