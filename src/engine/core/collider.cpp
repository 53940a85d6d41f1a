/*
 * Builds a tree of bounding boxes over triangles and answers ray and capsule queries with it.
 * build drops triangles without area, then build_node reorders triangles_ so that each leaf covers
 * one unbroken range of it; the order must not change afterwards. Node 0 is the root, and an empty
 * collider has no nodes, which both queries check first. They walk the tree with a fixed-size
 * stack of node indices and skip a subtree when its box cannot matter.
 */
#include "engine/core/collider.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace engine::core {
namespace {

// Deep enough for any tree the median split builds; a fuller stack drops work rather than grow.
constexpr size_t kStackDepth = 64;

// Starts inside out, so the first point grown sets both corners.
struct Box {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};
    void grow(glm::vec3 p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

// IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
int32_t total_order_key(float value) {
    int32_t bits = std::bit_cast<int32_t>(value);
    // Flipping the lower 31 bits of a negative value reverses the order of magnitudes: -1 becomes
    // 0xC07FFFFF and -0 becomes 0xFFFFFFFF, which as an integer is -1, just under the 0 of +0.
    return bits < 0 ? bits ^ 0x7fffffff : bits;
}

// min/max that take the other operand when one is not a number, so a ray in a box's face
// plane still gives a hit or a miss.
float min_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float max_ignoring_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

struct SlabResult {
    bool hit;
    float entry;
};

// Intersects the ray's ranges between the three pairs of faces. From the origin along +x, a box
// spanning 2 to 4 on x and -1 to 1 on y and z gives near 2 and far 4: a hit with entry 2, but a
// miss when limit is 1. An origin inside the box gives entry 0.
SlabResult test_box(const ColliderNode& node, glm::vec3 origin, glm::vec3 reciprocal, float limit) {
    float near = -std::numeric_limits<float>::infinity();
    float far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float t1 = (node.min[axis] - origin[axis]) * reciprocal[axis];
        const float t2 = (node.max[axis] - origin[axis]) * reciprocal[axis];
        near = max_ignoring_nan(near, min_ignoring_nan(t1, t2));
        far = min_ignoring_nan(far, max_ignoring_nan(t1, t2));
    }
    const float entry = max_ignoring_nan(near, 0.0f);
    const float exit = min_ignoring_nan(far, limit);
    return {exit >= entry, entry};
}

// Boxes that merely touch count as overlapping.
bool boxes_overlap(const ColliderNode& node, const Box& box) {
    for (int axis = 0; axis < 3; ++axis)
        if (node.max[axis] < box.min[axis] || box.max[axis] < node.min[axis]) return false;
    return true;
}

float distance_squared(glm::vec3 a, glm::vec3 b) { return glm::dot(a - b, a - b); }

}  // namespace

Collider Collider::build(std::vector<Triangle> input) {
    Collider collider;
    Box bounds;
    collider.triangles_.reserve(input.size());
    const float third = 1.0f / 3.0f;
    for (const auto& [a, b, c] : input) {
        const glm::vec3 n = glm::cross(b - a, c - a);
        const float length_squared = glm::dot(n, n);
        // Must come before the division by the length below, which would otherwise be by zero for
        // a triangle without area.
        if (length_squared <= 1e-12f) continue;
        collider.triangles_.push_back({a, b, c, n / std::sqrt(length_squared), (a + b + c) * third});
        bounds.grow(a);
        bounds.grow(b);
        bounds.grow(c);
    }
    input = {};
    if (collider.triangles_.empty()) return collider;
    collider.nodes_.reserve(std::min<size_t>(collider.triangles_.size(), 65536));
    collider.build_node(0, static_cast<uint32_t>(collider.triangles_.size()));
    // A sphere around the bounds: corners (0, 0, 0) and (2, 4, 4) give the centre (1, 2, 2) and
    // radius 3.
    collider.center_ = (bounds.min + bounds.max) * 0.5f;
    collider.radius_ = glm::length(bounds.max - collider.center_);
    return collider;
}

// Covers triangles_[start, end) and returns the node's index. The range is halved at the median
// centroid along the axis where the centroids spread widest, so 20 triangles become 10 and 10,
// then four leaves of 5. The parent is pushed before its children, which puts the root at 0.
uint32_t Collider::build_node(uint32_t start, uint32_t end) {
    Box box, centroids;
    for (uint32_t i = start; i < end; ++i) {
        const ColliderTriangle& t = triangles_[i];
        box.grow(t.a);
        box.grow(t.b);
        box.grow(t.c);
        centroids.grow(t.centroid);
    }
    const uint32_t count = end - start;
    const glm::vec3 extent = centroids.max - centroids.min;
    int axis = 2;
    if (extent.x >= extent.y && extent.x >= extent.z) axis = 0;
    else if (extent.y >= extent.z) axis = 1;

    const uint32_t index = static_cast<uint32_t>(nodes_.size());
    // Centroids that all but coincide cannot be told apart by a split, so such a range becomes a
    // leaf whatever its size. A leaf keeps its start in `first` and its count, marked with the
    // leaf bit, in `second`.
    if (count <= 8 || extent[axis] <= 1e-6f) {
        nodes_.push_back({box.min, box.max, start, count | ColliderNode::kLeafBit});
        return index;
    }
    const uint32_t k = count / 2;
    // Only the halves matter, not the order within them, so a full sort is not needed. The integer
    // keys give a consistent order even for a NaN centroid, which a plain < on floats would not.
    std::nth_element(triangles_.begin() + start, triangles_.begin() + start + k, triangles_.begin() + end,
                     [axis](const ColliderTriangle& l, const ColliderTriangle& r) {
                         return total_order_key(l.centroid[axis]) < total_order_key(r.centroid[axis]);
                     });
    // The children are not known yet. Building them can reallocate nodes_, so they are filled in
    // by index afterwards and no reference is held across the calls.
    nodes_.push_back({box.min, box.max, 0, 0});
    const uint32_t first = build_node(start, start + k);
    const uint32_t second = build_node(start + k, end);
    nodes_[index].first = first;
    nodes_[index].second = second;
    return index;
}

// Finds the nearest hit within max_distance on either side of a triangle. Distances are multiples
// of `direction`, so they are true lengths only when it has length 1.
std::optional<ColliderHit> Collider::raycast(glm::vec3 origin, glm::vec3 direction, float max_distance) const {
    // The negated comparison also refuses a max_distance that is not a number.
    if (nodes_.empty() || !(max_distance >= 0.0f)) return std::nullopt;
    glm::vec3 reciprocal;
    for (int axis = 0; axis < 3; ++axis)
        reciprocal[axis] = std::abs(direction[axis]) > 1e-12f ? 1.0f / direction[axis]
                                                              : std::numeric_limits<float>::infinity();
    if (!test_box(nodes_[0], origin, reciprocal, max_distance).hit) return std::nullopt;

    // Shrinks with every hit, so boxes that begin beyond the nearest hit so far are passed over.
    float best = max_distance;
    std::optional<glm::vec3> best_normal;
    std::array<uint32_t, kStackDepth> stack;
    size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const ColliderNode& node = nodes_[stack[depth - 1]];
        if (node.is_leaf()) {
            --depth;
            for (uint32_t i = node.first; i < node.first + node.triangle_count(); ++i) {
                const ColliderTriangle& t = triangles_[i];
                const glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a;
                const glm::vec3 p = glm::cross(direction, e2);
                const float det = glm::dot(e1, p);
                // The ray runs nearly parallel to the triangle, and dividing by det would blow up.
                if (std::abs(det) <= 1e-8f) continue;
                const float inv = 1.0f / det;
                const glm::vec3 s = origin - t.a;
                // u and v are the hit's weights along e1 and e2; it lies inside the triangle when
                // neither is negative and their sum is at most 1.
                const float u = glm::dot(s, p) * inv;
                if (!(u >= 0.0f && u <= 1.0f)) continue;
                const glm::vec3 q = glm::cross(s, e1);
                const float v = glm::dot(direction, q) * inv;
                if (v < 0.0f || u + v > 1.0f) continue;
                const float dist = glm::dot(e2, q) * inv;
                // A hit at exactly max_distance counts, and of two at equal distance the one
                // tested later wins.
                if (!(dist >= 0.0f && dist <= best)) continue;
                best = dist;
                // Turned to face against the ray: a ray going down onto a normal of (0, -1, 0)
                // reports (0, 1, 0).
                best_normal = glm::dot(direction, t.normal) > 0.0f ? -t.normal : t.normal;
            }
            continue;
        }
        const SlabResult a = test_box(nodes_[node.first], origin, reciprocal, best);
        const SlabResult b = test_box(nodes_[node.second], origin, reciprocal, best);
        const uint32_t first = node.first, second = node.second;
        if (a.hit && b.hit) {
            if (depth == kStackDepth) {
                --depth;
                continue;
            }
            const bool first_nearer = a.entry <= b.entry;
            // The farther child takes the parent's slot and the nearer goes on top, so it is
            // searched first and can lower `best` before the other is opened. With entries 2 and
            // 5, the child at 2 comes first.
            stack[depth - 1] = first_nearer ? second : first;
            stack[depth++] = first_nearer ? first : second;
        } else if (a.hit) {
            stack[depth - 1] = first;
        } else if (b.hit) {
            stack[depth - 1] = second;
        } else {
            --depth;
        }
    }
    if (!best_normal) return std::nullopt;
    return ColliderHit{best, *best_normal};
}

// Sums the sideways pushes that move the capsule out of walls. Triangles are handled in turn, each
// against the capsule as already moved, so the result depends on their order. lower.y must not
// exceed upper.y, since std::clamp needs ordered bounds.
glm::vec3 Collider::capsule_push(glm::vec3 lower, glm::vec3 upper, float radius, float wall_limit) const {
    if (!(radius > 0.0f) || nodes_.empty()) return glm::vec3(0.0f);
    Box capsule{glm::min(lower, upper) - radius, glm::max(lower, upper) + radius};
    if (!boxes_overlap(nodes_[0], capsule)) return glm::vec3(0.0f);

    glm::vec3 push(0.0f);
    std::array<uint32_t, kStackDepth> stack;
    size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const ColliderNode& node = nodes_[stack[depth - 1]];
        if (!boxes_overlap(node, capsule)) {
            --depth;
            continue;
        }
        if (!node.is_leaf()) {
            if (depth == kStackDepth) {
                --depth;
                continue;
            }
            const uint32_t first = node.first, second = node.second;
            stack[depth - 1] = first;
            stack[depth++] = second;
            continue;
        }
        --depth;
        for (uint32_t i = node.first; i < node.first + node.triangle_count(); ++i) {
            const ColliderTriangle& t = triangles_[i];
            // Leaves out floors and ceilings: a wall_limit of 0.5 keeps only triangles whose
            // normal is more than 60 degrees from vertical.
            if (!(std::abs(t.normal.y) < wall_limit)) continue;
            const float lx = lower.x + push.x, lz = lower.z + push.z;
            const float ux = upper.x + push.x, uz = upper.z + push.z;
            const float yl = lower.y, yu = upper.y;
            auto probe_at = [&](glm::vec3 p) { return std::pair{p, closest_point_on_triangle(p, t.a, t.b, t.c)}; };

            // The capsule's axis is sampled at up to four points rather than solved exactly: the
            // lower end, the triangle's mean height, the upper end and the height of the best
            // point found so far. The last depends on the other three, so it must come last.
            auto [best_probe, best_point] = probe_at({lx, yl, lz});
            float best_distance = distance_squared(best_probe, best_point);
            // Probes further along the capsule win only when strictly closer.
            auto consider = [&](glm::vec3 p) {
                auto [probe, point] = probe_at(p);
                const float d = distance_squared(probe, point);
                if (d < best_distance) {
                    best_probe = probe;
                    best_point = point;
                    best_distance = d;
                }
            };
            consider({lx, std::clamp((t.a.y + t.b.y + t.c.y) / 3.0f, yl, yu), lz});
            consider({ux, yu, uz});
            consider({lx, std::clamp(best_point.y, yl, yu), lz});

            const glm::vec3 h = best_probe - best_point;
            const float d2 = glm::dot(h, h);
            if (!(d2 < radius * radius)) continue;
            float dx, dz;
            const float hl = std::sqrt(h.x * h.x + h.z * h.z);
            // The push points sideways from the wall to the probe. When the probe is straight
            // above, below or on the closest point there is no such direction, and the horizontal
            // part of the normal stands in.
            if (hl > 1e-5f) {
                dx = h.x / hl;
                dz = h.z / hl;
            } else {
                const float nl = std::sqrt(t.normal.x * t.normal.x + t.normal.z * t.normal.z);
                if (!(nl > 1e-5f)) continue;
                dx = t.normal.x / nl;
                dz = t.normal.z / nl;
            }
            const float depth_in = radius - std::sqrt(d2);
            if (!(depth_in > 0.0f)) continue;
            // With radius 0.5 and a probe 0.3 from the wall along +x, the push grows by 0.2 on x.
            push.x += dx * depth_in;
            push.z += dz * depth_in;
            // The box moves with the capsule, so the nodes still on the stack are tested where it
            // now stands.
            capsule.min.x += dx * depth_in;
            capsule.max.x += dx * depth_in;
            capsule.min.z += dz * depth_in;
            capsule.max.z += dz * depth_in;
        }
    }
    return {push.x, 0.0f, push.z};
}

// Works out which part of the triangle p is nearest to: a corner, an edge or the inside. The tests
// rely on the returns before them, so their order matters. For a (0, 0, 0), b (2, 0, 0), c (0, 2,
// 0) and p (1, -1, 0), d1 is 2, d3 is -2 and vc is -8, so the edge from a to b answers with (1, 0,
// 0).
glm::vec3 closest_point_on_triangle(glm::vec3 p, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    const glm::vec3 ab = b - a, ac = c - a;
    const float d1 = glm::dot(ab, p - a), d2 = glm::dot(ac, p - a);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const float d3 = glm::dot(ab, p - b), d4 = glm::dot(ac, p - b);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const float d5 = glm::dot(ab, p - c), d6 = glm::dot(ac, p - c);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside the face, the three values are the corners' weights before scaling. Their sum is zero
    // for a triangle without area, so callers must not pass one; build has already dropped those.
    const float k = 1.0f / (va + vb + vc);
    return a + ab * (vb * k) + ac * (vc * k);
}

}  // namespace engine::core
