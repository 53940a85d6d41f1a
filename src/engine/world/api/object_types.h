#pragma once
// Registration of the World's object types in the root module.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <utility>

#include "base/result.h"
#include "engine/world/actor.h"
#include "rune/context.h"
#include "rune/module.h"
#include "rune/native.h"

namespace engine::world::api {

// The Actor type with its field protocols and its shader and texture setters.
rune::TypeBuilder<Actor> register_actor_fields(rune::Module& root);

// A tuple of exactly three floats (a colour, a position) as argument `position`, refused with
// the engine's own message for a wrongly typed argument.
std::expected<std::array<double, 3>, rune::VmError> float_triple_argument(const rune::Value& value, uint32_t position);

base::Status register_instances_fields(rune::Module& root);
base::Status register_mesh(rune::Module& root);
base::Status register_texture(rune::Module& root);

}  // namespace engine::world::api
