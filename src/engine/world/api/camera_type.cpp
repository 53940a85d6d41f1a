// The root function `camera` and the `Camera` type: a stateless handle whose fields and
// methods read and write the one camera record of the World lent to the running call. Every
// successful write makes the running mod the camera's setter, so the camera returns to its
// defaults when that mod unloads or reloads.
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "engine/world/actor.h"
#include "engine/world/api/camera_fields.h"
#include "engine/world/api/root_module.h"
#include "engine/world/native_handles.h"

namespace engine::world::api {
namespace {

using rune::Value;
using Triple = std::tuple<double, double, double>;

// The script type "Camera": every handle addresses the same record.
struct CameraHandle {};

// A numeric field: its record member and the limits every write is kept within.
struct NumberField {
    const char* name;
    float Camera::*member;
    bool limited;
    float lo, hi;
};

constexpr NumberField kNumberFields[] = {
    {"yaw", &Camera::yaw, false, 0, 0},
    {"pitch", &Camera::pitch, true, -1.55f, 1.55f},
    {"distance", &Camera::distance, true, 0.5f, 200.0f},
    {"fov", &Camera::fov, true, 5.0f, 150.0f},
    {"near", &Camera::near, true, 0.01f, 50.0f},
    {"far", &Camera::far, true, 10.0f, 50000.0f},
};

base::Result<float> field_number(const NumberField& field, const Value& value) {
    auto number = number_arg(value);
    if (!number) return base::fail(fmt::format("camera.{}: {}", field.name, number.error()));
    return *number;
}

// Stores a written value within the field's limits. A NaN, and an infinite yaw, would leave
// the camera without a direction, so they are refused like a value that is no number.
base::Status store(const NumberField& field, float value) {
    if (std::isnan(value) || (!field.limited && !std::isfinite(value)))
        return base::fail(fmt::format("camera.{}: expected a number", field.name));
    if (field.limited) {
        if (value < field.lo) value = field.lo;
        if (value > field.hi) value = field.hi;
    }
    with_world([&](World& world) {
        world.camera.last_setter = world.current_mod;
        world.camera.*field.member = value;
    });
    return {};
}

// Records the running mod and applies one change to the record.
template <typename Change>
void write_camera(Change change) {
    with_world([&](World& world) {
        world.camera.last_setter = world.current_mod;
        change(world.camera);
    });
}

Triple widen(glm::vec3 v) { return {v.x, v.y, v.z}; }

// A preset sets the angles, the distance and who turns the camera; `orbit` keeps the yaw.
void preset(std::optional<float> yaw, float pitch, float distance, bool free) {
    write_camera([&](Camera& camera) {
        if (yaw) camera.yaw = *yaw;
        camera.pitch = pitch;
        camera.distance = distance;
        camera.free = free;
    });
}

Triple right(const CameraHandle&) {
    const float yaw = with_world([](const World& world) { return world.camera.yaw; });
    return widen({std::cos(yaw), 0.0f, -std::sin(yaw)});
}

Triple forward(const CameraHandle&) {
    const auto [yaw, pitch] = with_world([](const World& world) { return std::pair(world.camera.yaw, world.camera.pitch); });
    const float p = std::fmin(std::fmax(pitch, -1.55f), 1.55f);
    return widen({-std::sin(yaw) * std::cos(p), -std::sin(p), -std::cos(yaw) * std::cos(p)});
}

Triple position(const CameraHandle&) {
    const glm::dvec3 eye = with_world([](const World& world) { return world.camera_eye(); });
    return {eye.x, eye.y, eye.z};
}

void look_at(const CameraHandle&, double x, double y, double z) {
    write_camera([&](Camera& camera) { camera.target = glm::vec3(float(x), float(y), float(z)); });
}

// The followed handle while there is one.
std::optional<Value> follow_get(const CameraHandle&) {
    return with_world([](const World& world) -> std::optional<Value> {
        if (world.camera_follow && world.camera_follow->actor) return *world.camera_follow->actor;
        return std::nullopt;
    });
}

// An actor that can be read now is followed; any other value ends the follow.
void follow_set(const CameraHandle&, const Value& value) {
    const bool actor = read_object<Actor>(value).has_value();
    with_world([&](World& world) {
        world.camera.last_setter = world.current_mod;
        world.camera_follow = CameraFollow{world.current_mod, actor ? std::optional<Value>(value) : std::nullopt};
    });
}

using Operation = float (*)(float, float);
constexpr std::pair<rune::FieldProtocol, Operation> kCompound[] = {
    {rune::FieldProtocol::AddAssign, [](float a, float b) { return a + b; }},
    {rune::FieldProtocol::SubAssign, [](float a, float b) { return a - b; }},
    {rune::FieldProtocol::MulAssign, [](float a, float b) { return a * b; }},
    {rune::FieldProtocol::DivAssign, [](float a, float b) { return a / b; }},
};

}  // namespace

base::Result<float> number_arg(const Value& value) {
    switch (value.tag()) {
    case rune::Tag::F64: return float(value.as_f64());
    case rune::Tag::I64: return float(double(value.as_i64()));
    case rune::Tag::U64:
        if (value.as_u64() < (uint64_t(1) << 63)) return float(double(value.as_u64()));
        break;
    default: break;
    }
    return base::fail("expected a number");
}

base::Status register_camera(rune::Module& root) {
    const NativeFn function[] = {
        native("camera", {}, {" The one camera."}, [] { return CameraHandle{}; }),
    };
    TRY_VOID(add_functions(root, function));

    auto type = root.type<CameraHandle>("Camera");
    type.fields({"yaw", "pitch", "distance", "fov", "near", "far", "free", "follow"});
    type.meanings({
        {"yaw", "The orbit's angle about the vertical axis, in radians (0 looks from +Z toward -Z)."},
        {"pitch", "How far the camera looks down on its target, in radians, kept to -1.55 to 1.55 (0.35 at first)."},
        {"distance", "Metres from the target to the eye, kept to 0.5 to 200 (3.0 at first)."},
        {"fov", "The vertical field of view in degrees, kept to 5 to 150 (50 at first)."},
        {"near", "The nearest distance drawn, kept to 0.01 to 50 (0.05 at first)."},
        {"far", "The farthest distance drawn, kept to 10 to 50000 (500 at first)."},
        {"free", "True while the player turns the camera (`orbit`, the default); `side_on` and `top_down` clear it."},
        {"follow", "The actor the camera follows, `()` when none; any other value stops following."},
    });
    TRY_VOID(root.status());

    const NativeFn methods[] = {
        native("orbit", {"self"}, {" Third person, turned by the player: the default."},
               [](const CameraHandle&) { preset(std::nullopt, 0.35f, 3.0f, true); }),
        native("top_down", {"self"},
               {" Looking straight down from high up (-Z up, +X right), fixed in place (zoom still works)."},
               [](const CameraHandle&) { preset(0.0f, 1.55f, 14.0f, false); }),
        native("side_on", {"self"}, {" From the side, level, looking along -Z (+X right), for side-scrolling games."},
               [](const CameraHandle&) { preset(0.0f, 0.05f, 9.0f, false); }),
        native("look_at", {"self", "x", "y", "z"}, {" Looks at a fixed spot (used when nothing is followed)."}, look_at),
        native("position", {"self"}, {" World-space camera eye position `(x, y, z)`."}, position),
        native("forward", {"self"}, {" Unit 3D look direction `(x, y, z)` from the camera eye toward its target."},
               forward),
        native("right", {"self"}, {" Unit horizontal screen-right vector `(x, 0.0, z)` on the ground plane."}, right),
    };
    TRY_VOID(add_methods(root, type.info(), methods));

    for (const NumberField& field : kNumberFields) {
        type.field_fn(rune::FieldProtocol::Get, field.name, [&field](const CameraHandle&) {
            return double(with_world([&](const World& world) { return world.camera.*field.member; }));
        });
        type.field_fn(rune::FieldProtocol::Set, field.name, [&field](const CameraHandle&, const Value& value) -> base::Status {
            return store(field, TRY(field_number(field, value)));
        });
        for (const auto& [protocol, operation] : kCompound)
            type.field_fn(protocol, field.name, [&field, operation](const CameraHandle&, const Value& operand) -> base::Status {
                const float by = TRY(field_number(field, operand));
                const float current = with_world([&](const World& world) { return world.camera.*field.member; });
                return store(field, operation(current, by));
            });
    }
    type.field_fn(rune::FieldProtocol::Get, "free",
                  [](const CameraHandle&) { return with_world([](const World& world) { return world.camera.free; }); });
    type.field_fn(rune::FieldProtocol::Set, "free",
                  [](const CameraHandle&, bool free) { write_camera([&](Camera& camera) { camera.free = free; }); });
    type.field_fn(rune::FieldProtocol::Get, "follow", follow_get);
    type.field_fn(rune::FieldProtocol::Set, "follow", follow_set);
    return root.status();
}

}  // namespace engine::world::api
