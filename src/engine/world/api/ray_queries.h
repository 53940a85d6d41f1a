#pragma once
// The bodies of the root functions that ask the World about solid geometry and directions:
// `raycast`, `ground_at` and `heading` (`resolve_solid` is the World core's own script body).
// Results are script objects with positions and normals as (x, y, z) tuples of floats.
#include <optional>

#include "base/result.h"
#include "rune/value.h"

namespace engine::world::api {

// Some(#{pos, normal, dist, tag}) for the nearest solid hit along the ray, else None.
base::Result<std::optional<rune::Value>> raycast(const rune::Value& origin, const rune::Value& dir, double max_dist);
// Some(#{y, normal, tag}) for the first solid surface straight down from y + max(max_step, 0).
std::optional<rune::Value> ground_at(double x, double y, double z, double max_step);
// The world yaw of a camera-relative direction (x right, y forward) at the camera's yaw.
double heading(double x, double y);

}  // namespace engine::world::api
