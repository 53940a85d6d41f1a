// The camera's numbers, its owners and the pointer module against Worlds of the test's
// making: what a script alone cannot see (the matrix, the setter, the two mods' resets,
// exact messages and the pointer's owners).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/world/actor.h"
#include "engine/world/api/camera_fields.h"
#include "engine/world/api/pointer_module.h"
#include "engine/world/api/root_module.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"
#include "script_host.h"
#include "modui/ui_module.h"

using namespace engine::world;

namespace {

// glm stores matrices by column, so the vectors compared here are columns, and the failure text
// names the column and the row.
void expect_near(glm::vec4 got, glm::vec4 want, const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " [" << i << "]";
}

// Runs `f` of the script as the given mod of `world`; the error text, or "".
std::string run_as(World& world, ModIndex mod, ScriptHost& host, const char* f = "f") {
    // Calls that take or release ownership go by current_mod, so it has to be set before the
    // script runs. It stays set afterwards.
    world.current_mod = mod;
    const auto result = host.call(world, f);
    return result ? "" : result.error();
}

}  // namespace

// The numbers follow from the defaults: distance 3, pitch 0.35 and a field of view of 50 degrees.
// The eye is at 3 * sin(0.35) = 1.02869 up and 3 * cos(0.35) = 2.81812 back. The first matrix
// entry is 1 / tan(25 degrees) divided by 16 / 9, which is 1.20629.
TEST(CameraMaths, TheInitialCameraSeesTheOriginFromAboveAndBehind) {
    const World world;
    const glm::vec3 eye = world.camera.eye(glm::vec3(0));
    EXPECT_NEAR(eye.x, 0, 1e-6);
    EXPECT_NEAR(eye.y, 1.02869, 1e-5);
    EXPECT_NEAR(eye.z, 2.81812, 1e-5);
    const glm::mat4 m = world.camera.view_projection(glm::vec3(0), 16.0f / 9.0f);
    expect_near(m[0], {1.20629f, 0, 0, 0}, "column 0");
    expect_near(m[1], {0, 2.01449f, -0.34293f, -0.34290f}, "column 1");
    expect_near(m[2], {0, -0.73535f, -0.93947f, -0.93937f}, "column 2");
    expect_near(m[3], {0, 0, 2.95030f, 3.0f}, "column 3");
    // The origin is the target, so it lands in the centre of the view, and its w is the distance
    // of 3 from the eye.
    const glm::vec4 clip = m * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(clip.x, 0, 1e-5);
    EXPECT_NEAR(clip.y, 0, 1e-5);
    EXPECT_NEAR(clip.w, 3.0, 1e-5);
    EXPECT_NEAR(clip.z / clip.w, 0.98343, 1e-5);
}

// The far plane is at least 1 beyond the near one: near 50 and far 10 put it at 51.
TEST(CameraMaths, AFarPlaneInsideTheNearOneMovesOut) {
    World world;
    world.camera.near = 50;
    world.camera.far = 10;
    const glm::vec3 eye = world.camera.eye(glm::vec3(0));
    const glm::vec3 ahead = glm::normalize(glm::vec3(0) - eye);
    const glm::mat4 m = world.camera.view_projection(glm::vec3(0), 1.0f);
    // Depth runs from 0 at the near plane to 1 at the far plane. The points lie on the view axis,
    // so their distance from the eye is also their view depth.
    for (const auto& [distance, depth] : {std::pair{50.0f, 0.0f}, {51.0f, 1.0f}}) {
        const glm::vec4 clip = m * glm::vec4(eye + distance * ahead, 1.0f);
        EXPECT_NEAR(clip.z / clip.w, depth, 1e-3) << distance;
    }
}

// Values no setter lets through still give a usable matrix and ray.
TEST(CameraMaths, NotANumberInTheRecordGivesAFiniteView) {
    World world;
    // The fields are written directly here, which goes round the checks that a script's assignment
    // passes through.
    world.camera.near = std::numeric_limits<float>::quiet_NaN();
    world.camera.far = std::numeric_limits<float>::quiet_NaN();
    world.camera.target = glm::vec3(std::numeric_limits<float>::infinity(), 0, 0);
    const glm::mat4 m = world.camera.view_projection(world.camera.target_point(world), 1.5f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(m[c][r])) << c << "," << r;
    // This is the centre of the default 1280 by 720 screen, so the position itself gives no reason
    // to refuse a ray.
    EXPECT_TRUE(engine::world::api::screen_ray(world, 640, 360).has_value());
}

// The largest accepted unsigned value is 2^63 - 1, which rounds to 2^63 as a float. NaN passes
// through as a number here, so the camera fields have to refuse it themselves.
TEST(CameraMaths, NumberArgTakesFloatsAndIntegersBelowTwoToThe63) {
    EXPECT_EQ(engine::world::api::number_arg(rune::Value::f64(0.35)).value(), 0.35f);
    EXPECT_EQ(engine::world::api::number_arg(rune::Value::i64(-60)).value(), -60.0f);
    EXPECT_EQ(engine::world::api::number_arg(rune::Value::u64((uint64_t(1) << 63) - 1)).value(), 9.223372e18f);
    EXPECT_TRUE(std::isnan(engine::world::api::number_arg(rune::Value::f64(std::nan(""))).value()));
    for (const rune::Value& refused :
         {rune::Value::u64(uint64_t(1) << 63), rune::make_string("2"), rune::Value::boolean(true), rune::Value::unit()})
        EXPECT_EQ(engine::world::api::number_arg(refused).error(), "expected a number");
}

TEST(CameraMaths, AFollowedActorIsLookedAtAboveItsFeet) {
    World world;
    ScriptHost host(R"(
pub fn f() {
    let m = Mesh::new();
    m.vertex(0.0, 0.0, 0.0);
    m.vertex(1.0, 0.0, 0.0);
    m.vertex(0.0, 1.0, 0.0);
    m.triangle(0, 1, 2);
    let a = spawn(m);
    camera().follow = a;
    a
})");
    const auto actor = host.call(world, "f");
    ASSERT_TRUE(actor) << actor.error();
    {
        // The guard holds the actor for writing until the end of this block. target_point cannot
        // read the actor meanwhile and falls back to the fixed target.
        auto held = write_object<Actor>(*actor);
        ASSERT_TRUE(held);
        Actor& a = **held;
        a.x = 1;
        a.y = 0;
        a.z = 4;
        a.scale = 2;
        a.size = 1.5;
        // While a script holds the actor, the camera passes over it.
        world.camera.target = glm::vec3(2, 0, 0);
        EXPECT_EQ(world.camera.target_point(world), glm::vec3(2, 0, 0));
    }
    // With the guard gone the followed actor wins over the target that is still set. The point
    // keeps the actor's x and z and lies 0.9 above its feet at y 0.
    const glm::vec3 at = world.camera.target_point(world);
    EXPECT_FLOAT_EQ(at.x, 1);
    EXPECT_FLOAT_EQ(at.y, 0.9f);
    EXPECT_FLOAT_EQ(at.z, 4);
}

TEST(CameraFields, RefusedWritesLeaveTheCameraAndItsSetterAlone) {
    ScriptHost host(R"(
pub fn near_text() { camera().near = "x"; }
pub fn fov_text() { camera().fov += "x"; }
pub fn pitch_huge() { camera().pitch = 9223372036854775808u64; }
pub fn yaw_nan() { camera().yaw = 0.0 / 0.0; }
pub fn free_one() { camera().free = 1; }
pub fn look_ints() { camera().look_at(1, 2, 3); }
)");
    World world;
    // The numeric fields name themselves in the error, while free and look_at fail on the argument
    // type. look_at takes floats only, so whole numbers are refused there although a field such as
    // pitch accepts them.
    for (const auto& [f, message] : {std::pair{"near_text", "camera.near: expected a number"},
                                     {"fov_text", "camera.fov: expected a number"},
                                     {"pitch_huge", "camera.pitch: expected a number"},
                                     {"yaw_nan", "camera.yaw: expected a number"},
                                     {"free_one", "Expected type `::std::bool`"},
                                     {"look_ints", "Expected type `::std::f64`"}}) {
        EXPECT_NE(run_as(world, 3, host, f).find(message), std::string::npos) << f;
        // The setter must stay empty, because a mod recorded after a failed write would reset the
        // camera when it is unloaded.
        EXPECT_FALSE(world.camera.last_setter) << f;
    }
    // A fresh Camera supplies the expected values, so this check follows the defaults if they
    // change.
    const Camera initial;
    EXPECT_EQ(world.camera.near, initial.near);
    EXPECT_EQ(world.camera.fov, initial.fov);
    EXPECT_EQ(world.camera.pitch, initial.pitch);
    EXPECT_EQ(world.camera.yaw, initial.yaw);
    EXPECT_TRUE(world.camera.free);
    EXPECT_FALSE(world.camera.target);
}

// The last writer owns the camera: its unload resets all but the yaw, another's resets nothing.
TEST(CameraFields, OnlyTheLastSettersUnloadResetsTheCamera) {
    ScriptHost a(R"(pub fn f() { camera().pitch = 1.0; camera().yaw = 2.0; camera().look_at(1.0, 0.0, 0.0); })");
    ScriptHost b(R"(pub fn f() { camera().fov = 70.0; })");
    World world;
    // The order of these runs matters: mod 1 writes last and so takes over a camera that mod 0 had
    // already changed.
    ASSERT_EQ(run_as(world, 0, a), "");
    ASSERT_EQ(run_as(world, 1, b), "");
    EXPECT_EQ(world.camera.last_setter, 1u);
    // Mod 0 is no longer the last setter, so even its own pitch of 1.0 survives its unload.
    // Unloading mod 1 then puts the pitch back to 0.35, although that mod wrote nothing but the
    // field of view.
    world.remove_mod(0);
    EXPECT_EQ(world.camera.pitch, 1.0f);
    EXPECT_EQ(world.camera.fov, 70.0f);
    world.remove_mod(1);
    EXPECT_EQ(world.camera.pitch, 0.35f);
    EXPECT_EQ(world.camera.fov, 50.0f);
    EXPECT_FALSE(world.camera.target);
    EXPECT_FALSE(world.camera.last_setter);
    EXPECT_EQ(world.camera.yaw, 2.0f);
}

TEST(CameraFields, AModThatOnlyFollowedClearsTheFollowAndTheCamera) {
    ScriptHost a(R"(pub fn f() { camera().distance = 5.0; })");
    // Assigning unit follows nobody, yet it still counts as a write: it fills camera_follow and
    // makes this mod the last setter. That is why its unload also resets the distance that mod 0
    // had set to 5.
    ScriptHost b(R"(pub fn f() { camera().follow = (); })");
    World world;
    ASSERT_EQ(run_as(world, 0, a), "");
    ASSERT_EQ(run_as(world, 1, b), "");
    ASSERT_TRUE(world.camera_follow);
    world.remove_mod(1);
    EXPECT_FALSE(world.camera_follow);
    EXPECT_EQ(world.camera.distance, 3.0f);
}

TEST(WorldQueries, ReadTheWorldAsItIs) {
    ScriptHost host(R"(
pub fn f() { [screen(), char_size(), dpi_scale(), safe_area(), mods(), error_count(), time()] }
pub fn extra() { time(1) }
)");
    World world;
    world.screen_size = {640, 360};
    world.char_size = {8.5, 17};
    world.dpi_scale = 2;
    world.safe_area = {1, 2, 3, 4};
    world.mod_names = {"a", "b"};
    world.error_count = 2;
    world.time = 1.25;
    const auto got = host.call(world, "f");
    ASSERT_TRUE(got) << got.error();
    std::string text;
    // Comparing the debug text checks types as well as values: 640.0 is a float, while the error
    // count prints as a whole number.
    rune::debug(*got, text);
    EXPECT_EQ(text,
              "[(640.0, 360.0), (8.5, 17.0), 2.0, (1.0, 2.0, 3.0, 4.0), [\"a\", \"b\"], 2, 1.25]");
    // A surplus argument is an error and is not silently dropped.
    EXPECT_NE(host.call(world, "extra").error().find("Wrong number of arguments"), std::string::npos);
}

TEST(PointerModule, OwnersTakeOverAndOnlyTheOwnerLetsGo) {
    ScriptHost host(R"(
pub fn drag() { pointer::enable_drag(); }
pub fn plain() { pointer::enable(); }
pub fn off() { pointer::disable(); }
pub fn lock() { pointer::lock(); }
pub fn unlock() { pointer::unlock(); }
)");
    World world;
    ASSERT_EQ(run_as(world, 0, host, "drag"), "");
    // A plain enable by another mod takes over the pointer but leaves the drag events switched on
    // by the first one.
    ASSERT_EQ(run_as(world, 1, host, "plain"), "");
    EXPECT_EQ(world.keys.pointer_owner, 1u);
    EXPECT_TRUE(world.keys.drag_events);
    world.push_pointer_event("down", 1, 2);
    // Mod 0 has lost the pointer, so its call does nothing and raises no error. The queued event
    // is still there for the new owner.
    ASSERT_EQ(run_as(world, 0, host, "off"), "");
    EXPECT_EQ(world.keys.pointer_owner, 1u);
    EXPECT_EQ(world.keys.pointer_events.size(), 1u);
    ASSERT_EQ(run_as(world, 1, host, "off"), "");
    EXPECT_FALSE(world.keys.pointer_owner);
    EXPECT_FALSE(world.keys.drag_events);
    EXPECT_TRUE(world.keys.pointer_events.empty());  // no "cancel": events were switched off first

    ASSERT_EQ(run_as(world, 0, host, "lock"), "");
    // The lock has an owner of its own, kept apart from the pointer's, and follows the same rule:
    // a call from another mod is ignored.
    ASSERT_EQ(run_as(world, 1, host, "unlock"), "");
    EXPECT_EQ(world.keys.lock_owner, 0u);
    ASSERT_EQ(run_as(world, 0, host, "unlock"), "");
    EXPECT_FALSE(world.keys.lock_owner);
}

// Reading does not consume the events, so two reads in one frame return equal lists. The step ends
// the frame and empties the list. The script needs the test runner for test::step.
TEST(PointerModule, EventsAreTheSameAllFrameAndGoneAfterAStep) {
    ScriptHost host(R"(
pub fn f() {
    let first = pointer::events();
    assert_eq!(first, pointer::events());
    assert_eq!(first, [("down", 1.0, 2.0), ("move", 3.0, 4.5)]);
    test::step(0.1);
    assert_eq!(pointer::events(), []);
}
)",
                    ScriptHost::With::TestRunner);
    World world;
    // The owner and the drag flag are set by hand, so this test does not depend on the enabling
    // calls. The events are queued before the script starts, as input that arrived ahead of the
    // frame.
    world.keys.pointer_owner = 0;
    world.keys.drag_events = true;
    world.push_pointer_event("down", 1, 2);
    world.push_pointer_event("move", 3, 4.5);
    EXPECT_EQ(run_as(world, 0, host), "");
}

TEST(PointerModule, RaysNeedAViewOfAtLeastOnePoint) {
    World world;
    // Both corners of the default screen count as inside. Half a point beyond an edge, a small
    // negative value or NaN gives no ray.
    EXPECT_TRUE(engine::world::api::screen_ray(world, 0, 0));
    EXPECT_TRUE(engine::world::api::screen_ray(world, 1280, 720));
    for (const auto& [x, y] : {std::pair{1280.5, 0.0}, {0.0, -0.1}, {std::nan(""), 10.0}})
        EXPECT_FALSE(engine::world::api::screen_ray(world, x, y)) << x << "," << y;
    // A width of 0.5 is under one point, so even the corner at 0, 0, which lies inside, is
    // refused.
    world.screen_size = {0.5, 100};
    EXPECT_FALSE(engine::world::api::screen_ray(world, 0, 0));
    // The ray through the centre runs from the near plane toward the target point.
    world.screen_size = {1280, 720};
    const auto [origin, direction] = *engine::world::api::screen_ray(world, 640, 360);
    const glm::dvec3 eye = world.camera_eye();
    // The ray starts on the near plane, 0.05 in front of the eye. The target is the origin, so the
    // direction from the eye to it is simply -eye, and a dot product of 1 means the two directions
    // agree.
    EXPECT_NEAR(glm::length(origin - eye), 0.05, 1e-3);
    EXPECT_NEAR(glm::dot(direction, glm::normalize(-eye)), 1.0, 1e-5);
}

// The camera's items come in one block, with their argument names; then the pointer's functions
// in their order.
TEST(CameraRegistration, CameraItemsInOrderAndPointerFunctionsInOrder) {
    // Registration can fail, so the result is checked before its items are read.
    const auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    std::vector<std::string> camera_items;
    for (const rune::Module::Item& item : root->items())
        if (item.path == "camera" || item.path.starts_with("Camera")) {
            // A row is the item's path followed by its argument names, such as Camera::look_at
            // self x y z. An item without an entry contributes its path alone.
            std::string row = item.path;
            if (item.entry) {
                for (const std::string& arg : item.entry->arg_names) row += " " + arg;
                // Each camera item that has an entry must carry exactly one line of documentation.
                EXPECT_EQ(item.entry->docs.size(), 1u) << item.path;
            }
            camera_items.push_back(row);
        }
    EXPECT_EQ(camera_items, (std::vector<std::string>{"camera", "Camera", "Camera::orbit self", "Camera::top_down self",
                                                      "Camera::side_on self", "Camera::look_at self x y z",
                                                      "Camera::position self", "Camera::forward self",
                                                      "Camera::right self"}));

    const auto pointer = engine::world::api::register_pointer_module();
    ASSERT_TRUE(pointer) << pointer.error();
    std::vector<std::string> names;
    for (const rune::Module::Item& item : pointer->items()) {
        names.push_back(item.path);
        ASSERT_TRUE(item.entry);
    }
    // Comparing whole lists pins the order as well as the names, so a function that is added,
    // removed or moved fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"pointer::enable", "pointer::disable", "pointer::lock", "pointer::unlock",
                                               "pointer::taps", "pointer::enable_drag", "pointer::events",
                                               "pointer::ray", "pointer::world", "pointer::project"}));
}
