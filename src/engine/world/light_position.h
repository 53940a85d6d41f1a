#pragma once
// The 3D point that light functions and `resolve_solid` take from scripts.
#include <glm/vec3.hpp>

#include "base/result.h"
#include "rune/value.h"

namespace engine::world::light {

// A tuple or vector of three numbers; fails with "expected a 3D position like (x, y, z)".
base::Result<glm::vec3> parse_position(const rune::Value& value);

}  // namespace engine::world::light
