/*
 * Checks the World's two geometry queries, raycast and resolve_solid, on small scenes whose
 * answers can be worked out by hand. The helpers build a quad model, return its index, and place
 * that index as an actor or in an instance set; position, yaw and scale then decide where the quad
 * lies in the world. The ray tests cover distance, ties, transforms and skipped objects, and the
 * push tests cover walls, steps and non-finite input. The last test runs both queries on triangles
 * without area.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/core/model.h"
#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "engine/world/solid_queries.h"
#include "engine/world/world.h"
#include "rune/objects.h"
#include "scripting/context.h"

using namespace engine::world;
using glm::vec3;

namespace {

// Pi / 2 radians, which is 90 degrees. As a yaw it swaps the model's x and z extents.
constexpr float kHalfTurn = std::numbers::pi_v<float> / 2;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One quad a-b-c-d as two triangles.
uint64_t add_quad(World& world, vec3 a, vec3 b, vec3 c, vec3 d) {
    std::vector<engine::core::Vertex> vertices(4);
    vertices[0].position = a, vertices[1].position = b, vertices[2].position = c, vertices[3].position = d;
    auto model = std::make_shared<engine::core::Model>(engine::core::Model::from_mesh(vertices, {0, 1, 2, 0, 2, 3}));
    // Owned by mod 0. Models are appended, so the last index is the id that actors and instance
    // sets refer to.
    world.models.push_back({0, std::move(model), false, {}});
    return world.models.size() - 1;
}

// A unit floor at model height y (normal along y).
uint64_t add_floor(World& world, float y = 0) {
    // Reaches 0.5 to each side of the origin, so at scale s it covers s / 2 each way.
    return add_quad(world, {-0.5f, y, -0.5f}, {0.5f, y, -0.5f}, {0.5f, y, 0.5f}, {-0.5f, y, 0.5f});
}

// A wall in the model plane x = 0, z from -5 to 5, y from 0 to `height` (normal along x).
uint64_t add_wall(World& world, float height = 3) {
    return add_quad(world, {0, 0, -5}, {0, 0, 5}, {0, height, 5}, {0, height, -5});
}

// The model index is stored unchecked, which lets a test name a model that does not exist. The
// returned value shares its object with the World's list, so a test can change the actor's access
// flags afterwards.
rune::Value add_actor(World& world, uint64_t model, vec3 at, float yaw = 0, float scale = 1,
                      std::string tag = "actor", bool solid = true) {
    Actor actor;
    actor.model = model;
    actor.x = at.x, actor.y = at.y, actor.z = at.z, actor.yaw = yaw, actor.scale = scale;
    actor.tag = std::move(tag);
    actor.solid = solid;
    rune::Value value = scripting::host_object(std::move(actor));
    world.actors.push_back({0, value});
    return value;
}

// Instances placed by (x, y, z, yaw, scale).
void add_instances(World& world, uint64_t model, const std::vector<std::array<float, 5>>& placements,
                   std::string tag = "instances", bool solid = true) {
    Instances set;
    set.model = model;
    set.tag = std::move(tag);
    set.solid = solid;
    // An instance is eight floats in a row: x, y, z, yaw, scale and three more, left at 1.
    for (const auto& p : placements) set.data.insert(set.data.end(), {p[0], p[1], p[2], p[3], p[4], 1, 1, 1});
    world.instance_sets.push_back({0, scripting::host_object(std::move(set))});
}

// The tolerance absorbs float rounding from turning and scaling. A NaN component fails the
// comparison.
void expect_near(vec3 actual, vec3 expected, std::string_view what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

const vec3 kDown(0, -1, 0);

}  // namespace

TEST(WorldRaycast, ScaledTurnedFloorAndWall) {
    World world;
    add_actor(world, add_floor(world), {10, 1, 0}, kHalfTurn, 2, "floor");
    // At scale 2 the floor covers x from 9 to 11 and z from -1 to 1, so (10.9, 0.9) is just
    // inside. The distance is 5 - 1 = 4.
    auto hit = world.raycast({10.9f, 5, 0.9f}, kDown, 100);
    ASSERT_TRUE(hit);
    expect_near(hit->pos, {10.9f, 1, 0.9f});
    expect_near(hit->normal, {0, 1, 0});
    EXPECT_NEAR(hit->dist, 4, 1e-5);
    EXPECT_EQ(hit->tag, "floor");
    EXPECT_FALSE(world.raycast({11.1f, 5, 0}, kDown, 100)) << "beyond the scaled floor";
    EXPECT_FALSE(world.raycast({10, 0.5f, 0}, kDown, 100)) << "the floor is above the ray";

    // A wall facing +z in its model, turned a quarter: the plane x = 20 with its normal along x.
    World walls;
    add_actor(walls, add_quad(walls, {-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}), {20, 0, 0}, kHalfTurn, 2);
    auto from_plus = walls.raycast({25, 1, 0.5f}, {-1, 0, 0}, 100);
    ASSERT_TRUE(from_plus);
    expect_near(from_plus->pos, {20, 1, 0.5f});
    // The normal is turned towards the side the ray came from, so the same wall gives +x here and
    // -x for the ray from the other side.
    expect_near(from_plus->normal, {1, 0, 0});
    auto from_minus = walls.raycast({15, 1, 0.5f}, {1, 0, 0}, 100);
    ASSERT_TRUE(from_minus);
    expect_near(from_minus->normal, {-1, 0, 0}, "the normal faces back along the ray");
    EXPECT_FALSE(walls.raycast({25, 1, 2.5f}, {-1, 0, 0}, 100)) << "the wall spans z from -2 to 2";
}

TEST(WorldRaycast, DirectionLengthDistanceLimitAndBadInput) {
    World world;
    add_actor(world, add_floor(world), {0, 1, 0});
    auto unit = world.raycast({0, 5, 0}, kDown, 100);
    // The direction is normalised first, so dist is in world units and not in multiples of the
    // direction's length.
    auto doubled = world.raycast({0, 5, 0}, {0, -2, 0}, 100);
    ASSERT_TRUE(unit && doubled);
    EXPECT_EQ(unit->dist, doubled->dist);
    EXPECT_EQ(unit->pos, doubled->pos);

    EXPECT_FALSE(world.raycast({0, 5, 0}, kDown, 4)) << "a hit exactly at max_dist is not reported";
    EXPECT_TRUE(world.raycast({0, 5, 0}, kDown, 4.001f));
    EXPECT_TRUE(world.raycast({0, 5, 0}, kDown, std::numeric_limits<float>::infinity()));
    // The limit must be greater than zero. NaN fails that as well, while infinity above is a valid
    // limit.
    for (float max : {0.0f, -1.0f, kNaN}) EXPECT_FALSE(world.raycast({0, 5, 0}, kDown, max)) << max;
    // The last direction is finite and not zero, but its squared length, about 1e-60, underflows
    // to 0 in float, so it cannot be normalised.
    for (vec3 dir : {vec3(0), vec3(kNaN, -1, 0), vec3(0, -INFINITY, 0), vec3(1e-30f, -1e-30f, 0)})
        EXPECT_FALSE(world.raycast({0, 5, 0}, dir, 100)) << dir.x << " " << dir.y;
    for (vec3 origin : {vec3(kNaN, 5, 0), vec3(0, INFINITY, 0)}) EXPECT_FALSE(world.raycast(origin, kDown, 100));
}

TEST(WorldRaycast, GrazingRays) {
    World world;
    add_actor(world, add_floor(world), {0, 0, 0});
    EXPECT_FALSE(world.raycast({-2, 0, 0}, {1, 0, 0}, 100)) << "a ray in the floor's plane";
    EXPECT_TRUE(world.raycast({0.499f, 1, 0}, kDown, 100)) << "just inside the edge";
    EXPECT_FALSE(world.raycast({0.501f, 1, 0}, kDown, 100)) << "just outside";
    // Nearly parallel, dipping under the floor's far edge: it meets the floor at x = 0.4.
    auto shallow = world.raycast({-0.6f, 0.001f, 0}, {1, -0.001f, 0}, 100);
    ASSERT_TRUE(shallow);
    // The ray drops 0.001 for each unit of x, so it reaches the floor after one unit: -0.6 + 1 =
    // 0.4. The tolerance is wider because at this slope an error in height moves the hit a
    // thousand times as far along x.
    EXPECT_NEAR(shallow->pos.x, 0.4f, 1e-3);
}

TEST(WorldRaycast, NearestFirstAndOrderOnTies) {
    World world;
    const uint64_t floor = add_floor(world);
    add_actor(world, floor, {0, 1, 0}, 0, 1, "low");
    add_instances(world, floor, {{0, 3, 0, 0, 1}}, "high");
    auto hit = world.raycast({0, 5, 0}, kDown, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->tag, "high") << "the nearer one, whatever the order";
    EXPECT_NEAR(hit->dist, 2, 1e-5);

    World tie;
    const uint64_t same = add_floor(tie);
    // The set is added first and the actor still wins, so at equal distance the kind of object
    // decides before the order of adding.
    add_instances(tie, same, {{0, 1, 0, 0, 1}}, "instance");
    add_actor(tie, same, {0, 1, 0}, 0, 1, "first actor");
    add_actor(tie, same, {0, 1, 0}, 0, 1, "second actor");
    EXPECT_EQ(tie.raycast({0, 5, 0}, kDown, 100)->tag, "first actor") << "actors before sets, then list order";
}

TEST(WorldRaycast, InstancesWithTheirTransforms) {
    World world;
    const uint64_t floor = add_floor(world);
    add_instances(world, floor, {{0, 0, 0, 0, 1}, {5, 2, 0, kHalfTurn, 3}}, "tiles");
    // The second tile is centred on (5, 0) and reaches 1.5 each way at scale 3, so x = 6.4 is
    // inside and 6.6, tested below, is outside.
    auto second = world.raycast({6.4f, 5, 1.4f}, kDown, 100);
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->pos.y, 2, 1e-5);
    EXPECT_EQ(second->tag, "tiles");
    EXPECT_FALSE(world.raycast({6.6f, 5, 0}, kDown, 100));
    EXPECT_TRUE(world.raycast({0.2f, 5, 0.2f}, kDown, 100));
}

TEST(WorldRaycast, NegativeScaleMirrorsTheNormalWithTheModel) {
    World world;
    add_actor(world, add_floor(world, 0.5f), {0, 0, 0}, 0, -1);
    auto hit = world.raycast({0.2f, 5, 0.1f}, kDown, 100);
    ASSERT_TRUE(hit);
    // Scale -1 takes the floor from height 0.5 to -0.5. The reported normal still points up,
    // against the ray.
    EXPECT_NEAR(hit->pos.y, -0.5f, 1e-5);
    expect_near(hit->normal, {0, 1, 0});
}

TEST(WorldRaycast, SkipsWhatDoesNotCountAndBuildsCollidersOnFirstNeed) {
    World world;
    const uint64_t floor = add_floor(world);
    // A model of its own, used only by objects that must be skipped. If its collider gets built,
    // one of them was examined too far.
    const uint64_t unused = add_floor(world);
    add_actor(world, unused, {0, 1, 0}, 0, 1, "not solid", false);
    // Not zero, but too small to count as a size; the NaN scale below is skipped as well.
    add_actor(world, floor, {0, 1, 0}, 0, 1e-7f, "vanishing");
    add_actor(world, floor, {0, 1, 0}, 0, kNaN, "no scale");
    add_actor(world, 99, {0, 1, 0}, 0, 1, "no such model");
    add_instances(world, unused, {}, "no instances");
    add_instances(world, unused, {{0, 1, 0, 0, 1}}, "not solid", false);
    world.actors.push_back({0, rune::make_string("not an actor")});
    world.instance_sets.push_back({0, rune::Value::i64(3)});
    // Solid but out of the ray's way: the ray misses it, and the floor model's collider still gets
    // built.
    add_actor(world, floor, {100, 1, 0}, 0, 1, "far away");
    EXPECT_FALSE(world.raycast({0, 5, 0}, kDown, 100));
    EXPECT_FALSE(world.models[unused].model->collider_built());
    EXPECT_TRUE(world.models[floor].model->collider_built());

    // A freed slot has no model to hit; an actor a script holds for writing is left alone.
    World busy;
    const uint64_t slot = add_floor(busy);
    const rune::Value actor = add_actor(busy, slot, {0, 1, 0});
    // Sets the flag by hand to act as a script that is writing to the actor. Clearing it makes the
    // same ray hit again.
    actor.heap()->access |= rune::Heap::kExclusive;
    EXPECT_FALSE(busy.raycast({0, 5, 0}, kDown, 100));
    actor.heap()->access = 0;
    EXPECT_TRUE(busy.raycast({0, 5, 0}, kDown, 100));
    // The slot still holds its model, so the flag alone must be enough to make the ray pass.
    busy.models[slot].free = true;
    EXPECT_FALSE(busy.raycast({0, 5, 0}, kDown, 100));
}

TEST(WorldResolveSolid, WallsPushFloorsAndLowStepsDoNot) {
    World world;
    add_actor(world, add_wall(world), {0, 0, 0});
    // The wall is the plane x = 0 and the body is 0.3 from it with radius 0.5, so it is pushed out
    // to 0.5. It leaves on the side it stands on, as the next line shows with -0.2 going to -0.5.
    expect_near(world.resolve_solid({0.3f, 0, 0}, 0.5f, 1.8f, 0.3f), {0.5f, 0, 0});
    expect_near(world.resolve_solid({-0.2f, 0, 1}, 0.5f, 1.8f, 0.3f), {-0.5f, 0, 1});
    expect_near(world.resolve_solid({0.6f, 0, 0}, 0.5f, 1.8f, 0.3f), {0.6f, 0, 0}, "out of reach");
    expect_near(world.resolve_solid({0.3f, 0, 0}, 0, 1.8f, 0.3f), {0.3f, 0, 0}, "radius 0");

    World floor;
    add_actor(floor, add_quad(floor, {-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}), {0, 0, 0});
    // The floor is level with the feet, below y + max_step, so it does not push even though the
    // body touches it.
    expect_near(floor.resolve_solid({0.1f, 0, 0.2f}, 0.5f, 1.8f, 0.3f), {0.1f, 0, 0.2f});

    World step;
    add_actor(step, add_wall(step, 0.2f), {0, 0, 0});
    expect_near(step.resolve_solid({0.3f, 0, 0}, 0.5f, 1.8f, 0.3f), {0.3f, 0, 0}, "below y + max_step");
    // Without a step allowance the foot sphere meets the top edge: pushed until it is radius away.
    const vec3 pushed = step.resolve_solid({0.3f, 0, 0}, 0.5f, 1.8f, 0.0f);
    // The foot sphere's centre is 0.5 up, 0.3 above the wall's top edge at 0.2. Being 0.5 away
    // from that edge needs sqrt(0.25 - 0.09) = 0.4 sideways, which is the upper bound; the lower
    // one leaves room for a push that stops slightly short.
    EXPECT_GT(pushed.x, 0.35f);
    EXPECT_LE(pushed.x, 0.4001f);
}

TEST(WorldResolveSolid, AcrossActorsAndInstanceSetsWithTheirTransforms) {
    World corner;
    const uint64_t wall = add_wall(corner);
    add_actor(corner, wall, {0, 0, 0});
    add_instances(corner, wall, {{0, 0, 0, kHalfTurn, 1}});  // the plane z = 0
    // One wall comes from an actor and the other from an instance set, and the result has to clear
    // both.
    expect_near(corner.resolve_solid({0.2f, 1, 0.2f}, 0.5f, 1.8f, 0.3f), {0.5f, 1, 0.5f});

    World scaled;
    add_instances(scaled, add_wall(scaled), {{0, 0, 0, 0, 0.1f}, {5, 0, 0, 0, 2}});
    // At scale 1 the wall would end at z = 5 and miss a body at z = 8. The tiny first instance
    // checks that each placement uses its own scale.
    expect_near(scaled.resolve_solid({5.2f, 0, 8}, 0.5f, 1.8f, 0.3f), {5.5f, 0, 8}, "z up to 10 at scale 2");

    // Scale -1 turns the wall upside down around its origin, which is then 6 up.
    World mirrored;
    add_actor(mirrored, add_wall(mirrored, 6), {0, 6, 0}, 0, -1);
    expect_near(mirrored.resolve_solid({0.3f, 0, 0}, 0.5f, 1.8f, 0.3f), {0.5f, 0, 0});
}

TEST(WorldResolveSolid, NonFiniteInputStaysAPosition) {
    World world;
    add_actor(world, add_wall(world), {0, 0, 0});
    // This wall has no usable position. It must not spoil the result for the good wall, which the
    // last check confirms.
    add_actor(world, add_wall(world), {kNaN, 0, 0});
    const vec3 unchanged = world.resolve_solid({kNaN, 0, 0}, 0.5f, 1.8f, 0.3f);
    // A position that is not finite comes back as it was. A NaN radius or an infinite height,
    // below, also leaves the position unmoved.
    EXPECT_TRUE(std::isnan(unchanged.x));
    expect_near(world.resolve_solid({0.3f, 0, 0}, kNaN, 1.8f, 0.3f), {0.3f, 0, 0});
    expect_near(world.resolve_solid({0.3f, 0, 0}, 0.5f, INFINITY, 0.3f), {0.3f, 0, 0});
    expect_near(world.resolve_solid({0.3f, 0, 0}, 0.5f, 1.8f, 0.3f), {0.5f, 0, 0}, "the NaN actor is skipped");
}

TEST(WorldResolveSolid, ScriptBodyReadsThePositionAndCountsNaNStepsAsZero) {
    World world;
    add_actor(world, add_wall(world, 0.4f), {0, 0, 0});
    // The script function takes no World argument, so the World has to be lent around the calls.
    with_lent_world(world, [] {
        // Mixes floats and an integer, as a script may write (0.3, 0, 0.0).
        const auto pos = rune::make_tuple({rune::Value::f64(0.3), rune::Value::i64(0), rune::Value::f64(0)});
        // With no step the foot sphere meets the low wall's top; a step of 1 clears it.
        auto moved = resolve_solid_script(pos, 0.5, 1.8, std::nan(""));
        ASSERT_TRUE(moved);
        // The top edge at 0.4 is 0.1 below the sphere's centre, so clearing it needs sqrt(0.25 -
        // 0.01), about 0.49.
        EXPECT_GT(std::get<0>(*moved), 0.45);
        EXPECT_EQ(std::get<1>(*moved), 0.0);
        auto stepped = resolve_solid_script(pos, 0.5, 1.8, 1.0);
        ASSERT_TRUE(stepped);
        EXPECT_NEAR(std::get<0>(*stepped), 0.3, 1e-6);

        // Two coordinates give an error; the third is not filled in with zero.
        auto bad = resolve_solid_script(rune::make_tuple({rune::Value::f64(1), rune::Value::f64(2)}), 0.5, 1.8, 0);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), "expected a 3D position like (x, y, z)");
    });
}

TEST(WorldQueries, ModelsOfOnlyDegenerateTrianglesAnswerNothing) {
    World world;
    // The first triangle has its corners on one line and the second repeats a corner, so neither
    // has an area or a normal.
    const uint64_t flat = add_quad(world, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0});  // collinear, repeated
    add_actor(world, flat, {0, 0, 0});
    add_instances(world, flat, {{0, 0, 0, 0, 1}});
    EXPECT_FALSE(world.raycast({0.5f, 5, 0}, kDown, 100));
    EXPECT_FALSE(world.raycast({-1, 0, 0}, {1, 0, 0}, 100));
    expect_near(world.resolve_solid({0.5f, -1, 0}, 0.5f, 1.8f, 0.3f), {0.5f, -1, 0});
    // A collider is still made for such a model, but with no nodes, so code that walks it has to
    // cope with an empty tree.
    ASSERT_NE(world.models[flat].collider(), nullptr);
    EXPECT_TRUE(world.models[flat].collider()->nodes().empty());
}
