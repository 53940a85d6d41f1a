#pragma once
// The World's ray and solid queries run over every solid actor and instance set; these are
// their steps for one placed collider, and the script body of `resolve_solid`.
#include <string>
#include <string_view>
#include <tuple>

#include <glm/vec3.hpp>

#include "base/result.h"
#include "engine/core/collider.h"
#include "rune/value.h"

namespace engine::world {

// Where a model stands: world = position + R(yaw)·(scale·model point), R turning +Z toward +X.
struct Placement {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
};

struct RayHit {
    glm::vec3 pos{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};  // unit, world space, facing back along the ray
    float dist = 0.0f;                   // along the unit direction
    std::string tag;
};

// A ray query under way: a unit direction and the nearest hit so far.
struct RayQuery {
    glm::vec3 origin{0.0f};
    glm::vec3 dir{0.0f, -1.0f, 0.0f};
    float best = 0.0f;
    bool found = false;
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    std::string_view tag;  // the label of the object hit, valid while the query runs
};

// Tests one placed collider and takes its hit when it is strictly nearer than the best.
void raycast_colliders(const core::Collider& collider, const Placement& placement, std::string_view tag, RayQuery& query);

// A foot position being pushed out of walls: the capsule stands on (x, z) from `lower` to
// `upper` (world heights of the segment's ends) with the given radius.
struct FootQuery {
    float x = 0.0f, z = 0.0f;
    float lower = 0.0f, upper = 0.0f;
    float radius = 0.0f;
};

// Moves the foot's (x, z) out of the steep triangles of one placed collider.
void capsule_push(const core::Collider& collider, const Placement& placement, FootQuery& foot);

// The body of the script function `resolve_solid` (pos, radius, height, max_step), run with
// the lent World: the foot position moved out of walls, as (x, y, z).
base::Result<std::tuple<double, double, double>> resolve_solid_script(const rune::Value& pos, double radius,
                                                                      double height, double max_step);

}  // namespace engine::world
