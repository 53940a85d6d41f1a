/*
 * Checks a triangle collider from building its tree to asking it for ray hits and capsule pushes.
 * Most meshes are small enough to work out the expected answer by hand, and the tree tests read
 * nodes() and triangles() directly. The generated mesh has no such answer, so there the tree is
 * compared with a separate collider for each triangle. The closest-point function is tested by
 * itself at the end. The tests share two mesh helpers but no state.
 */
#include "engine/core/collider.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <random>

using engine::core::Collider;
using glm::vec3;

namespace {

// A small upright triangle (facing -z) centred at x on the x axis.
Collider::Triangle triangle_at(vec3 centre, float size = 0.1f) {
    // The centroid keeps the centre's x and z but lies size / 3 lower in y, so tests that compare
    // centroids along x can use the centre's value.
    return {centre + vec3(-size, -size, 0), centre + vec3(size, -size, 0), centre + vec3(0, size, 0)};
}

// A square wall in the plane x = `x`, facing +x or -x by its winding.
std::vector<Collider::Triangle> wall_at_x(float x, bool faces_plus_x) {
    // The two triangles share the diagonal from a to c, and the square is 10 units wide.
    vec3 a(x, -5, -5), b(x, -5, 5), c(x, 5, 5), d(x, 5, -5);
    // The corner order sets the side: (c - a) x (b - a) = (0, 10, 10) x (0, 0, 10) = (100, 0, 0),
    // which points to +x. Swapping the last two corners turns it round.
    if (faces_plus_x) return {{a, c, b}, {a, d, c}};
    return {{a, b, c}, {a, c, d}};
}

}  // namespace

// Eight triangles stay in one leaf and nine are split in the middle into 4 and 5, which makes
// three nodes with the root. Equal centroids give no axis to split along, so twenty of them also
// stay in one leaf.
TEST(Collider, TreeSplitsOnlyLargeRangesWithDistinctCentroids) {
    std::vector<Collider::Triangle> nine, eight, twenty_same;
    for (int i = 0; i < 9; ++i) nine.push_back(triangle_at({float(i), 0, 0}));
    for (int i = 0; i < 8; ++i) eight.push_back(triangle_at({float(i), 0, 0}));
    for (int i = 0; i < 20; ++i) twenty_same.push_back(triangle_at({1, 2, 3}));

    const Collider c9 = Collider::build(nine);
    ASSERT_EQ(c9.nodes().size(), 3u);
    EXPECT_FALSE(c9.nodes()[0].is_leaf());
    EXPECT_EQ(c9.nodes()[0].first, 1u) << "pre-order: the first child follows its parent";
    EXPECT_EQ(c9.nodes()[1].triangle_count(), 4u);
    EXPECT_EQ(c9.nodes()[2].triangle_count(), 5u);
    // The centroids lie at x = 0 to 8, so the first leaf must hold those at 0 to 3.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_LT(c9.triangles()[i].centroid.x, 4.0f);

    EXPECT_EQ(Collider::build(eight).nodes().size(), 1u);
    const Collider same = Collider::build(twenty_same);
    ASSERT_EQ(same.nodes().size(), 1u);
    EXPECT_EQ(same.nodes()[0].triangle_count(), 20u);
}

TEST(Collider, SplitAxisPrefersXThenY) {
    // Centroids with equal extents on two axes, ordered differently on each: the first half
    // after the split holds the lower coordinates of the chosen axis only.
    auto first_half_below = [](vec3 along, vec3 shuffled, int axis) {
        // i * 3 % 10 runs through 0, 3, 6, 9, 2, 5, 8, 1, 4, 7, so both axes span exactly 0 to 9.
        // A split by the first axis puts i = 0 to 4 in front, whose shuffled values include 6 and
        // 9 and so fail the 4.5 test on the other axis.
        std::vector<Collider::Triangle> tris;
        for (int i = 0; i < 10; ++i) {
            // Corner offsets that cancel on every axis keep the centroids exact, so the extents tie.
            const vec3 c = along * float(i) + shuffled * float(i * 3 % 10);
            tris.push_back({c + vec3(0.25f, 0, 0), c + vec3(0, 0.25f, 0.25f), c - vec3(0.25f, 0.25f, 0.25f)});
        }
        const Collider c = Collider::build(tris);
        for (uint32_t i = 0; i < 5; ++i)
            if (c.triangles()[i].centroid[axis] >= 4.5f) return false;
        return true;
    };
    EXPECT_TRUE(first_half_below({1, 0, 0}, {0, 1, 0}, 0)) << "x and y tie: x";
    EXPECT_FALSE(first_half_below({1, 0, 0}, {0, 1, 0}, 1));
    EXPECT_TRUE(first_half_below({0, 1, 0}, {0, 0, 1}, 1)) << "y and z tie: y";
    EXPECT_FALSE(first_half_below({0, 1, 0}, {0, 0, 1}, 2));
}

TEST(Collider, DegenerateTrianglesAreDroppedAndEmptyAnswersNothing) {
    // The second triangle has two equal corners and therefore no area. It lies 100 units away, so
    // it would show in the radius if it were kept.
    const Collider c = Collider::build({triangle_at({0, 0, 0}), {vec3(100, 0, 0), vec3(100, 0, 0), vec3(101, 0, 0)}});
    EXPECT_EQ(c.triangles().size(), 1u);
    EXPECT_LT(c.radius(), 1.0f) << "the dropped triangle doesn't widen the sphere";

    // The only triangle is dropped, which leaves no root node. Queries must then report no hit and
    // a zero push without reading a node.
    const Collider empty = Collider::build({{vec3(0), vec3(0), vec3(1, 0, 0)}});
    EXPECT_TRUE(empty.nodes().empty());
    EXPECT_EQ(empty.radius(), 0.0f);
    EXPECT_FALSE(empty.raycast(vec3(0), vec3(0, 0, 1), 10));
    EXPECT_EQ(empty.capsule_push(vec3(0), vec3(0, 1, 0), 1, 0.7f), vec3(0));
}

TEST(Collider, RaycastFindsTheNearestHitWithANormalFacingTheRay) {
    // One triangle in the plane z = 5 facing -z (towards the origin) and one behind it at z = 8.
    const Collider c = Collider::build({triangle_at({0, 0, 8}, 1), triangle_at({0, 0, 5}, 1)});
    // The farther triangle comes first in the list, so returning the first hit found would give 8
    // instead of 5.
    auto hit = c.raycast(vec3(0), vec3(0, 0, 1), 100);
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(hit->distance, 5);
    EXPECT_EQ(hit->normal, vec3(0, 0, -1));

    // Coming down from z = 20, the plane z = 8 is met first, after 20 - 8 = 12. Triangles are hit
    // from both sides, and the normal is turned against the ray.
    auto from_behind = c.raycast(vec3(0, 0, 20), vec3(0, 0, -1), 100);
    ASSERT_TRUE(from_behind);
    EXPECT_FLOAT_EQ(from_behind->distance, 12);
    EXPECT_EQ(from_behind->normal, vec3(0, 0, 1)) << "faces back along the ray";

    // The direction isn't normalised: with length 2 the plane at z = 5 is reached after 5 / 2 =
    // 2.5 lengths. The limit is measured in the same unit.
    EXPECT_FLOAT_EQ(c.raycast(vec3(0), vec3(0, 0, 2), 100)->distance, 2.5f) << "distances are in direction lengths";
    EXPECT_TRUE(c.raycast(vec3(0), vec3(0, 0, 1), 5)) << "a hit exactly at the limit counts";
    EXPECT_FALSE(c.raycast(vec3(0), vec3(0, 0, 1), 4.9f));
    // A negative or NaN limit means no hit, not an unlimited ray.
    EXPECT_FALSE(c.raycast(vec3(0), vec3(0, 0, 1), -1));
    EXPECT_FALSE(c.raycast(vec3(0), vec3(0, 0, 1), std::nanf("")));
    EXPECT_FALSE(c.raycast(vec3(5, 0, 0), vec3(0, 0, 1), 100)) << "passes beside";
}

TEST(Collider, RaycastAgreesWithBruteForceOnAGeneratedMesh) {
    // The fixed seed repeats the same mesh and rays on each run, so a failing ray number can be
    // looked up again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-10, 10);
    std::vector<Collider::Triangle> tris;
    for (int i = 0; i < 2000; ++i) {
        vec3 centre(coord(rng), coord(rng), coord(rng));
        tris.push_back({centre, centre + vec3(coord(rng), coord(rng), coord(rng)) * 0.1f,
                        centre + vec3(coord(rng), coord(rng), coord(rng)) * 0.1f});
    }
    const Collider tree = Collider::build(tris);
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
        vec3 origin(coord(rng), coord(rng), coord(rng)), direction(coord(rng), coord(rng), coord(rng));
        if (r % 10 == 0) direction.x = 0;  // axis-aligned components exercise infinite reciprocals
        std::optional<float> nearest;
        // The loop takes the triangles the tree kept, not the input, so both sides work on the
        // same set.
        for (const auto& t : tree.triangles()) {
            // One triangle always fits in a single leaf, so the minimum over these colliders
            // doesn't depend on how a larger tree is split or walked.
            Collider single = Collider::build({{t.a, t.b, t.c}});
            if (auto h = single.raycast(origin, direction, 50); h && (!nearest || h->distance < *nearest)) nearest = h->distance;
        }
        auto hit = tree.raycast(origin, direction, 50);
        ASSERT_EQ(hit.has_value(), nearest.has_value()) << r;
        if (hit) {
            EXPECT_FLOAT_EQ(hit->distance, *nearest);
            ++hits;
        }
    }
    // Without this check, a mesh that no ray meets would pass with both sides agreeing on nothing.
    EXPECT_GT(hits, 20) << "the fixture should produce hits";
}

TEST(Collider, LaterTriangleAtTheSameDistanceWins) {
    // Both meet the ray at (0, 0, 3): one in the plane z = 3, one tilted through that point.
    Collider::Triangle flat{vec3(-1, -1, 3), vec3(1, -1, 3), vec3(0, 1, 3)};
    // Its plane is z = x + 3, which passes through (0, 0, 3). The normal facing the ray is (1, 0,
    // -1) scaled to length 1.
    Collider::Triangle tilted{vec3(-1, -1, 2), vec3(1, -1, 4), vec3(0, 1, 3)};
    const vec3 tilted_normal = glm::normalize(vec3(1, 0, -1));
    auto normal_of = [](std::vector<Collider::Triangle> tris) { return Collider::build(tris).raycast(vec3(0), vec3(0, 0, 1), 10)->normal; };
    // Both orders are tried, so the result must follow the position in the list and not the shape
    // of the triangle.
    EXPECT_EQ(normal_of({tilted, flat}), vec3(0, 0, -1));
    const vec3 got = normal_of({flat, tilted});
    EXPECT_NEAR(glm::length(got - tilted_normal), 0.0f, 1e-6f);
}

TEST(Collider, CapsuleIsPushedOutOfWallsButNotFloors) {
    const Collider wall = Collider::build(wall_at_x(0, true));
    // The axis stands 0.3 in front of the wall and the radius is 0.5, so 0.5 - 0.3 = 0.2 is
    // missing along x.
    const vec3 push = wall.capsule_push(vec3(0.3f, 0, 0), vec3(0.3f, 2, 0), 0.5f, 0.7f);
    EXPECT_NEAR(push.x, 0.2f, 1e-5f);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_NEAR(push.z, 0.0f, 1e-6f);

    const Collider floor = Collider::build({{vec3(-5, 0, -5), vec3(-5, 0, 5), vec3(5, 0, 5)}, {vec3(-5, 0, -5), vec3(5, 0, 5), vec3(5, 0, -5)}});
    // The axis ends 0.2 above the floor, well within the radius, yet nothing is pushed because the
    // floor's normal points straight up.
    EXPECT_EQ(floor.capsule_push(vec3(0, 0.2f, 0), vec3(0, 2, 0), 0.5f, 0.7f), vec3(0));

    // With the axis at distance 0 there is no direction from the wall to the axis, so the wall's
    // normal supplies it and the push is the whole radius. The same wall wound the other way
    // pushes to -x.
    const vec3 in_plane = wall.capsule_push(vec3(0, 0, 0), vec3(0, 2, 0), 0.5f, 0.7f);
    EXPECT_NEAR(in_plane.x, 0.5f, 1e-5f) << "axis in the wall's plane: pushed along the normal";
    const Collider facing_minus = Collider::build(wall_at_x(0, false));
    EXPECT_NEAR(facing_minus.capsule_push(vec3(0), vec3(0, 2, 0), 0.5f, 0.7f).x, -0.5f, 1e-5f);

    EXPECT_EQ(wall.capsule_push(vec3(0.3f, 0, 0), vec3(0.3f, 2, 0), 0, 0.7f), vec3(0));
    EXPECT_EQ(wall.capsule_push(vec3(3, 0, 0), vec3(3, 2, 0), 0.5f, 0.7f), vec3(0)) << "far away";
}

TEST(Collider, ClosestPointCoversEveryRegion) {
    const vec3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case {
        vec3 p, expected;
    };
    // Three corners, three edges and the face make seven regions. For the slanted edge, (2, 2, 0)
    // drops onto the line x + y = 2 at (1, 1, 0). The last point lies 3 above the face and keeps
    // its x and y.
    for (auto [p, expected] : {Case{{-1, -1, 1}, a}, {{3, -1, 0}, b}, {{-1, 3, 0}, c}, {{1, -1, 0}, {1, 0, 0}},
                               {{-1, 1, 0}, {0, 1, 0}}, {{2, 2, 0}, {1, 1, 0}}, {{0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}}}) {
        const vec3 got = engine::core::closest_point_on_triangle(p, a, b, c);
        EXPECT_NEAR(glm::length(got - expected), 0.0f, 1e-6f) << p.x << "," << p.y << "," << p.z;
    }
}
