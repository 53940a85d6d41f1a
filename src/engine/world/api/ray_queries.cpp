#include "engine/world/api/ray_queries.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <glm/vec3.hpp>

#include "engine/world/light.h"
#include "engine/world/script_access.h"
#include "engine/world/solid_queries.h"
#include "rune/value_helpers.h"

namespace engine::world::api {
namespace {

// How far below the asked height `ground_at` still looks for a surface.
constexpr float kGroundReach = 250.0f;

rune::Value triple(glm::vec3 v) {
    return rune::make_tuple({rune::Value::f64(v.x), rune::Value::f64(v.y), rune::Value::f64(v.z)});
}

}  // namespace

base::Result<std::optional<rune::Value>> raycast(const rune::Value& origin, const rune::Value& dir, double max_dist) {
    const glm::vec3 from = TRY(light::parse_position(origin));
    const glm::vec3 along = TRY(light::parse_position(dir));
    std::optional<RayHit> hit =
        with_world([&](const World& world) { return world.raycast(from, along, static_cast<float>(max_dist)); });
    if (!hit) return std::nullopt;
    return rune::make_object({{"pos", triple(hit->pos)},
                              {"normal", triple(hit->normal)},
                              {"dist", rune::Value::f64(hit->dist)},
                              {"tag", rune::make_string(std::move(hit->tag))}});
}

// A NaN or negative step counts as 0, so the ray starts at `y` at the lowest.
std::optional<rune::Value> ground_at(double x, double y, double z, double max_step) {
    const float step = max_step > 0.0 ? static_cast<float>(max_step) : 0.0f;
    const glm::vec3 from{static_cast<float>(x), static_cast<float>(y) + step, static_cast<float>(z)};
    std::optional<RayHit> hit = with_world(
        [&](const World& world) { return world.raycast(from, glm::vec3(0.0f, -1.0f, 0.0f), step + kGroundReach); });
    if (!hit) return std::nullopt;
    return rune::make_object({{"y", rune::Value::f64(hit->pos.y)},
                              {"normal", triple(hit->normal)},
                              {"tag", rune::make_string(std::move(hit->tag))}});
}

// Forward (0, 1) at yaw a faces away from the camera: −(sin a, cos a) in (x, z), so yaw
// atan2(−sin a, −cos a); pushing right turns that a quarter turn toward +X.
double heading(double x, double y) {
    const double a = with_world([](const World& world) { return double(world.camera.yaw); });
    const double yaw = std::atan2(x * std::cos(a) - y * std::sin(a), -y * std::cos(a) - x * std::sin(a));
    return yaw == -std::numbers::pi ? std::numbers::pi : yaw;  // the half-open turn (−π, π]
}

}  // namespace engine::world::api
