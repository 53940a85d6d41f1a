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

namespace engine::world {

// The Actor type with its field protocols and its shader and texture setters.
rune::TypeBuilder<Actor> register_actor_fields(rune::Module& root);

// A tuple of exactly three floats (a colour, a position) as argument `position`, refused with
// the engine's own message for a wrongly typed argument.
std::expected<std::array<double, 3>, rune::VmError> float_triple_argument(const rune::Value& value, uint32_t position);

base::Status register_instances_fields(rune::Module& root);
base::Status register_mesh(rune::Module& root);
base::Status register_texture(rune::Module& root);

// A context that holds the root module alone, built once: objects that a host makes outside
// any script call (a test's or a benchmark's World) take their type record from it.
const rune::Context& object_types_context();

// The type record of one of the root module's native types, for such objects.
template <typename T>
std::shared_ptr<const rune::NativeType> host_type() {
    return object_types_context().native_type<T>();
}

template <typename T>
rune::Value host_object(T value) {
    return rune::Shared<T>::make(host_type<T>(), std::move(value)).value();
}

}  // namespace engine::world
