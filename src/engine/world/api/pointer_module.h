#pragma once
// The `pointer` script module: a mod takes the pointer over the game view for taps, the
// press/move/release stream or mouse look, and maps game-view points to the world and back.
#include <optional>
#include <utility>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "base/result.h"
#include "rune/module.h"

namespace engine::world {
struct World;
}

namespace engine::world::api {

// enable, disable, lock, unlock, taps, enable_drag, events, ray, world and project,
// registered by name alone.
base::Result<rune::Module> register_pointer_module();

// The ray (origin on the near plane, unit direction) under a game-view point, or nothing
// for a point outside the view, a view under one point or a camera that gives no ray.
std::optional<std::pair<glm::dvec3, glm::dvec3>> screen_ray(const World& world, double x, double y);

// The game-view point of a world point in front of the eye; not clipped to the view.
std::optional<glm::dvec2> project_point(const World& world, glm::dvec3 point);

}  // namespace engine::world::api
