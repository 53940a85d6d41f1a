/*
 * Copies no sliver into the Collider: a triangle whose squared cross product is not above 1e-12,
 * NaN included, is erased first.
 */
#include "engine/collider.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace engine {

Collider Collider::build(std::vector<Triangle> triangles) {
    std::erase_if(triangles, [](const Triangle& t) {
        const glm::vec3 normal = glm::cross(t.b - t.a, t.c - t.a);
        return !(glm::dot(normal, normal) > 1e-12f);
    });
    Collider out;
    out.triangles_ = std::move(triangles);
    return out;
}

}  // namespace engine
