/*
 * Answers ray and capsule queries against the World's solid actors and instances. for_each_solid
 * hands each placed collider to a per-solid test, which rejects it by its bounding sphere, carries
 * the query into the collider's unscaled model space and carries the answer back to the world. One
 * query object passes from solid to solid: a ray keeps its nearest hit so far, while a foot moves
 * with each push, so list order can change where it ends up.
 */
#include "engine/world/solid_queries.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include "engine/world/actor.h"
#include "engine/world/light.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"

namespace engine::world {
namespace {

// R(yaw), turning about +Y so that +Z turns toward +X, and its inverse. The sine and cosine are
// worked out once per object: per ray they would cost as much as the tree search.
struct Turn {
    float cos, sin;
    explicit Turn(float yaw) : cos(std::cos(yaw)), sin(std::sin(yaw)) {}
    glm::vec3 forward(glm::vec3 v) const { return {v.x * cos + v.z * sin, v.y, -v.x * sin + v.z * cos}; }
    // The transpose of forward, so it undoes it: at a quarter turn forward takes (0, 0, 1) to (1,
    // 0, 0), and back returns it to (0, 0, 1).
    glm::vec3 back(glm::vec3 v) const { return {v.x * cos - v.z * sin, v.y, v.x * sin + v.z * cos}; }
};

float sign_of(float scale) { return scale > 0.0f ? 1.0f : -1.0f; }

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A vanishing scale would divide the query by nearly zero; a non-finite placement would put
// the query nowhere.
bool placeable(const Placement& placement) {
    return finite(placement.position) && std::isfinite(placement.yaw) && std::isfinite(placement.scale) &&
           std::abs(placement.scale) >= 1e-6f;
}

const core::Collider* slot_collider(const World& world, uint64_t model) {
    // An index past the end of the models gives null, and the callers skip that solid.
    return model < world.models.size() ? world.models[model].collider() : nullptr;
}

// Calls `visit` (collider, placement, label) for every placed copy of a solid model: actors in
// list order, then each instance of every instance set in list order.
template <typename Visit>
void for_each_solid(const World& world, Visit&& visit) {
    for (const Owned& entry : world.actors) {
        const auto held = read_object<Actor>(entry.value);
        if (!held || !(*held)->solid) continue;
        const Actor* actor = &**held;
        const Placement placement{{float(actor->x), float(actor->y), float(actor->z)}, float(actor->yaw),
                                  float(actor->scale)};
        if (!placeable(placement)) continue;
        if (const core::Collider* collider = slot_collider(world, actor->model))
            visit(*collider, placement, std::string_view(actor->tag));
    }
    for (const Owned& entry : world.instance_sets) {
        const auto held = read_object<Instances>(entry.value);
        if (!held || !(*held)->solid || (*held)->data.size() < 8) continue;
        const Instances* set = &**held;
        const core::Collider* collider = slot_collider(world, set->model);
        if (!collider || collider->nodes().empty()) continue;
        // Each instance takes eight floats, of which the position, yaw and scale are read here. A
        // trailing partial group is ignored: 20 floats give two instances.
        for (size_t i = 0; i + 8 <= set->data.size(); i += 8) {
            const float* d = set->data.data() + i;
            const Placement placement{{d[0], d[1], d[2]}, d[3], d[4]};
            if (placeable(placement)) visit(*collider, placement, std::string_view(set->tag));
        }
    }
}

}  // namespace

void raycast_colliders(const core::Collider& collider, const Placement& placement, std::string_view tag, RayQuery& query) {
    const float s = placement.scale, size = std::abs(s);
    const Turn turn(placement.yaw);
    const glm::vec3 centre = placement.position + turn.forward(s * collider.center());
    const float reach = collider.radius() * size;
    const glm::vec3 oc = centre - query.origin;
    const float along = glm::dot(oc, query.dir);
    // Skips a sphere wholly behind the origin, one that starts beyond the best hit, and one the
    // ray passes by. With dir of unit length, the last test compares squared distances: oc (3, 0,
    // 4) along +Z gives 25 - 16 = 9, so a reach of 2 misses, as 9 > 4.
    if (-reach > along || along - reach > query.best || glm::dot(oc, oc) - along * along > reach * reach) return;

    const glm::vec3 origin = turn.back(query.origin - placement.position) / s;
    const glm::vec3 d = turn.back(query.dir);
    // Dividing by a negative scale reverses directions as well as positions, hence the sign. The
    // length is brought back to 1 so that the collider's distances are in model units.
    const glm::vec3 dir = d * (sign_of(s) / glm::length(d));
    // Distances shrink by the scale's size on the way in and grow by it on the way out: at scale 2
    // a best of 10 becomes a limit of 5, and a hit at 3 lies 6 away in the world.
    const auto hit = collider.raycast(origin, dir, query.best / size);
    if (!hit) return;
    const float distance = size * hit->distance;
    // Written as a negation so that a NaN distance is dropped too. On a tie the solid visited
    // earlier keeps the hit.
    if (!(distance < query.best)) return;
    query.best = distance;
    // A negative scale mirrors the model, so its normals turn round with it.
    const glm::vec3 normal = turn.forward(hit->normal * sign_of(s));
    const float inverse_length = 1.0f / glm::length(normal);
    // A normal of zero length makes the inverse infinite, and straight up is reported instead.
    query.normal = std::isfinite(inverse_length) && inverse_length > 0.0f ? normal * inverse_length
                                                                          : glm::vec3(0.0f, 1.0f, 0.0f);
    query.tag = tag;
    query.found = true;
}

void capsule_push(const core::Collider& collider, const Placement& placement, FootQuery& foot) {
    const float s = placement.scale;
    const Turn turn(placement.yaw);
    const glm::vec3 centre = placement.position + turn.forward(s * collider.center());
    // The height gap from the sphere's centre to the nearest point of the capsule's upright axis:
    // with the axis from 1 to 2, a centre at 5 gives 3 and one at 1.5 gives 0.
    const float dy = centre.y - std::clamp(centre.y, foot.lower, foot.upper);
    const float dx = centre.x - foot.x, dz = centre.z - foot.z;
    const float reach = std::abs(s) * collider.radius() + foot.radius;
    if (dx * dx + dy * dy + dz * dz > reach * reach) return;

    glm::vec3 lower = turn.back(glm::vec3(foot.x, foot.lower, foot.z) - placement.position) / s;
    glm::vec3 upper = turn.back(glm::vec3(foot.x, foot.upper, foot.z) - placement.position) / s;
    // A negative scale turns the segment upside down in model space; the push needs it upright.
    if (lower.y > upper.y) std::swap(lower, upper);
    if (!finite(lower) || !finite(upper)) return;
    // The foot's radius has to be in model units like the segment: 0.5 at scale 2 becomes 0.25.
    const glm::vec3 push = collider.capsule_push(lower, upper, foot.radius * std::abs(1.0f / s), 0.65f);
    if (!(glm::dot(push, push) > 1e-10f)) return;
    const glm::vec3 moved = turn.forward(s * push);
    // The vertical part of the push is dropped, so a solid moves the foot sideways only.
    foot.x += moved.x;
    foot.z += moved.z;
}

std::optional<RayHit> World::raycast(glm::vec3 origin, glm::vec3 dir, float max_dist) const {
    const float k = 1.0f / std::sqrt(glm::dot(dir, dir));
    // A zero direction makes k infinite and one whose squared length overflows makes it 0; both
    // end here as no hit, as does NaN.
    if (!(std::isfinite(k) && k > 0.0f)) return std::nullopt;
    dir *= k;
    if (!(max_dist > 0.0f) || glm::dot(dir, dir) < 0.5f || !finite(origin)) return std::nullopt;

    // The best distance starts at max_dist, so a hit must be nearer than that to count.
    RayQuery query{origin, dir, max_dist, false, glm::vec3(0.0f, 1.0f, 0.0f), {}};
    for_each_solid(*this, [&](const core::Collider& collider, const Placement& placement, std::string_view tag) {
        raycast_colliders(collider, placement, tag, query);
    });
    if (!query.found) return std::nullopt;
    return RayHit{origin + dir * query.best, query.normal, query.best, std::string(query.tag)};
}

glm::vec3 World::resolve_solid(glm::vec3 pos, float radius, float height, float max_step) const {
    if (!(radius > 0.0f)) return pos;
    // The capsule's bottom is max_step above the feet, so lower obstacles do not push. With pos.y
    // 0, radius 0.3, height 1.8 and max_step 0.4 the axis runs from 0.7 to 1.5; a height of 0.5
    // would put the top at 0.2, so it is raised to 0.7 and the capsule becomes a sphere.
    const float lower = pos.y + max_step + radius;
    FootQuery foot{pos.x, pos.z, lower, std::max(pos.y + height - radius, lower), radius};
    if (!std::isfinite(foot.x) || !std::isfinite(foot.z) || !std::isfinite(foot.lower) || !std::isfinite(foot.upper) ||
        !std::isfinite(radius))
        return pos;
    // Two passes: a push out of one wall can move the foot into another met earlier.
    for (int pass = 0; pass < 2; ++pass)
        for_each_solid(*this, [&](const core::Collider& collider, const Placement& placement, std::string_view) {
            capsule_push(collider, placement, foot);
        });
    return {foot.x, pos.y, foot.z};
}

base::Result<std::tuple<double, double, double>> resolve_solid_script(const rune::Value& pos, double radius,
                                                                      double height, double max_step) {
    const glm::vec3 at = TRY(light::parse_position(pos));
    // NaN is tested apart because std::max(NaN, 0.0) returns NaN. Negative steps become 0.
    const float step = std::isnan(max_step) ? 0.0f : static_cast<float>(std::max(max_step, 0.0));
    const glm::vec3 moved = with_world([&](World& world) {
        return world.resolve_solid(at, static_cast<float>(radius), static_cast<float>(height), step);
    });
    return std::tuple{double(moved.x), double(moved.y), double(moved.z)};
}

}  // namespace engine::world
