#pragma once
// The collision shape of one model: its triangles in model space, in a bounding-box tree with
// a sphere around the whole. Built once, then only read; the queries never allocate.
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine::core {

struct ColliderTriangle {
    glm::vec3 a, b, c;
    glm::vec3 normal;    // unit normal of the winding
    glm::vec3 centroid;
};

struct ColliderNode {
    glm::vec3 min, max;
    // Inner node: first and second child. Leaf: first triangle, then the count with the top bit set.
    uint32_t first = 0;
    uint32_t second = 0;

    static constexpr uint32_t kLeafBit = 0x80000000u;
    bool is_leaf() const { return (second & kLeafBit) != 0; }
    uint32_t triangle_count() const { return second & ~kLeafBit; }
};

struct ColliderHit {
    float distance;    // in units of the direction's length
    glm::vec3 normal;  // unit, facing back along the ray
};

class Collider {
public:
    using Triangle = std::array<glm::vec3, 3>;

    // Degenerate triangles are dropped; never fails.
    static Collider build(std::vector<Triangle> triangles);

    std::optional<ColliderHit> raycast(glm::vec3 origin, glm::vec3 direction, float max_distance) const;

    // The horizontal (x, 0, z) move that takes a vertical capsule out of the walls it overlaps:
    // triangles whose normal has |y| below `wall_limit`. `lower.y` must not be above `upper.y`.
    glm::vec3 capsule_push(glm::vec3 lower, glm::vec3 upper, float radius, float wall_limit) const;

    const std::vector<ColliderNode>& nodes() const { return nodes_; }
    const std::vector<ColliderTriangle>& triangles() const { return triangles_; }
    glm::vec3 center() const { return center_; }
    float radius() const { return radius_; }

private:
    uint32_t build_node(uint32_t start, uint32_t end);

    std::vector<ColliderNode> nodes_;  // pre-order, root first
    std::vector<ColliderTriangle> triangles_;
    glm::vec3 center_{0.0f};
    float radius_ = 0.0f;
};

glm::vec3 closest_point_on_triangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c);

}  // namespace engine::core
