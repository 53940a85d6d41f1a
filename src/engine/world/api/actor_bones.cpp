// The Actor methods over its skeleton: bone overrides and bone queries, two-bone IK chains,
// reaching with either hand and turning the head. They only record what is wanted; the
// renderer's posing bends the bones when it draws the actor.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "base/text.h"
#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/api/actor_methods.h"
#include "engine/world/light.h"
#include "engine/world/world.h"

namespace engine::world::api {

namespace {

using Position = std::tuple<double, double, double>;


// The turn by rx about X, then ry about the turned Y, then rz about the twice-turned Z.
glm::quat euler_xyz(double rx, double ry, double rz) {
    return glm::angleAxis(float(rx), glm::vec3(1, 0, 0)) * glm::angleAxis(float(ry), glm::vec3(0, 1, 0)) *
           glm::angleAxis(float(rz), glm::vec3(0, 0, 1));
}

// Where the animated pose puts a bone in the world: clips, crossfade, layers and rotation
// overrides as the renderer samples them, without offsets, head turn or IK.
std::optional<Position> bone_pos(const Actor& self, std::string_view bone_name) {
    return with_world([&](const World& world) -> std::optional<Position> {
        if (self.model >= world.models.size()) return std::nullopt;
        const ModelSlot& slot = world.models[self.model];
        if (slot.free || !slot.model) return std::nullopt;
        const core::Model& model = self.pose_model(*slot.model);
        const auto node = model.find_node(bone_name);
        if (!node) return std::nullopt;

        std::vector<core::PoseLayer> layers;
        self.pose_layers(layers);
        std::vector<core::BoneRotation> rotations;
        self.pose_rotations(rotations);
        const core::Pose pose = model.sample_blended_pose(self.pose_clip(), float(self.time), self.pose_fade(),
                                                          float(self.blend), layers, rotations);
        std::vector<glm::mat4> matrices(model.nodes.size(), glm::mat4(1.0f));
        model.pose_node_matrices(pose, matrices);

        const glm::vec3 p(matrices[*node][3]);
        const float co = std::cos(float(self.yaw)), si = std::sin(float(self.yaw)), k = float(self.scale);
        const glm::vec3 placed = glm::vec3(float(self.x), float(self.y), float(self.z)) +
                                 k * glm::vec3(co * p.x + si * p.z, p.y, -si * p.x + co * p.z);
        return Position{placed.x, placed.y, placed.z};
    });
}

// The default bend hint of a new chain: knees bend forward, elbows down and back.
glm::vec3 default_pole(std::string_view upper, std::string_view end) {
    if (base::to_lower_ascii(upper).find("leg") != std::string::npos ||
        base::to_lower_ascii(end).find("foot") != std::string::npos)
        return {0.0f, 0.0f, 1.0f};
    return {0.0f, -1.0f, -0.45f};
}

// An existing chain is only re-aimed: its hint, weights and the spelling of its end stay.
base::Status ik(Actor& self, std::string upper, std::string mid, std::string_view end, const rune::Value& pos) {
    const glm::vec3 target = TRY(light::parse_position(pos));
    if (IkTarget* t = self.find_ik_target(end)) {
        t->upper = std::move(upper);
        t->mid = std::move(mid);
        t->target = target;
        return {};
    }
    self.set_ik_target(upper, mid, end, target, default_pole(upper, end));
    return {};
}

// The position is checked even when no chain ends at `end`; the hint is not kept for later.
base::Status ik_pole(Actor& self, std::string_view end, const rune::Value& pole) {
    const glm::vec3 hint = TRY(light::parse_position(pole));
    if (IkTarget* t = self.find_ik_target(end)) t->pole = hint;
    return {};
}

// A weight that is not a number hides the chain, as 0 does, until a weight is set again.
void ik_weight(Actor& self, std::string_view end, double weight) {
    const float w = float(weight);
    const float held = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f);
    if (IkTarget* t = self.find_ik_target(end)) t->weight = t->target_weight = held;
}

void clear_ik(Actor& self, std::string_view end) {
    std::erase_if(self.ik_targets, [&](const IkTarget& t) { return base::equals_ignore_ascii_case(t.end, end); });
}

// The fixed arm chains of the two hands, with their bend hints.
struct ArmChain {
    std::string_view upper, mid, end;
    glm::vec3 pole;
};
constexpr ArmChain kLeftArm{"LeftArm", "LeftForeArm", "LeftHand", {0.35f, -1.0f, -0.45f}};
constexpr ArmChain kRightArm{"RightArm", "RightForeArm", "RightHand", {-0.35f, -1.0f, -0.45f}};

void reach(Actor& self, const ArmChain& arm, double x, double y, double z) {
    self.set_ik_target(arm.upper, arm.mid, arm.end, glm::vec3(float(x), float(y), float(z)), arm.pole);
}

}  // namespace

std::vector<NativeFn> actor_bone_list_methods() {
    return {
        native("bones", {"self"}, {" Lists all bone names on this actor's skeleton."},
               [](const Actor& self) { return self.bone_names; }),
    };
}

std::vector<NativeFn> actor_bone_methods() {
    return {
        native("rotate_bone", {"self", "bone_name", "rx", "ry", "rz"},
               {" Applies a local Euler rotation (rx, ry, rz in radians) on top of a named bone."},
               [](Actor& self, std::string_view bone, double rx, double ry, double rz) {
                   self.set_bone_rotation(bone, euler_xyz(rx, ry, rz));
               }),
        native("offset_bone", {"self", "bone_name", "dx", "dy", "dz"},
               {" Shifts a named bone by `(dx, dy, dz)` metres in actor space (+X right, +Y up, +Z forward),",
                " applied before IK. Useful for pelvis/hip drop on slopes & stairs, recoil, or crouching."},
               [](Actor& self, std::string_view bone, double dx, double dy, double dz) {
                   self.set_bone_offset(bone, glm::vec3(float(dx), float(dy), float(dz)));
               }),
        native("bone_pos", {"self", "bone_name"},
               {" Returns the animated (pre-offset, pre-IK) world position `(x, y, z)` of `bone_name`,",
                " or `None` if the skeleton has no matching bone."},
               bone_pos),
        native("clear_bones", {"self"}, {" Clears all procedural bone rotation and translation offset overrides."},
               [](Actor& self) {
                   self.bone_rotations.clear();
                   self.bone_offsets.clear();
               }),
        native("look_at", {"self", "x", "y", "z"},
               {" Smoothly turns the actor's neck and head to look at world point `(x, y, z)`."},
               [](Actor& self, double x, double y, double z) {
                   self.look_target = glm::vec3(float(x), float(y), float(z));
               }),
        native("clear_look_at", {"self"}, {" Stops head look-at and smoothly returns to the animated head pose."},
               [](Actor& self) { self.look_target.reset(); }),
        native("reach_left", {"self", "x", "y", "z"},
               {" Reaches the left hand toward world point `(x, y, z)` using 2-bone IK."},
               [](Actor& self, double x, double y, double z) { reach(self, kLeftArm, x, y, z); }),
        native("reach_right", {"self", "x", "y", "z"},
               {" Reaches the right hand toward world point `(x, y, z)` using 2-bone IK."},
               [](Actor& self, double x, double y, double z) { reach(self, kRightArm, x, y, z); }),
        native("ik", {"self", "upper", "mid", "end", "pos"},
               {" General 2-bone IK: bends `upper -> mid -> end` so `end` reaches world point `pos = (x, y, z)`."},
               ik),
        native("ik_weight", {"self", "end", "weight"},
               {" Sets the immediate blend weight (`0.0..=1.0`) for the 2-bone IK target ending at `end`.",
                " Useful for per-frame foot IK (stance vs. swing phase) or partial limb blending."},
               ik_weight),
        native("ik_pole", {"self", "end", "pole"},
               {" Sets the bend-hint vector `(x, y, z)` in actor-local space for the IK target ending at `end`."},
               ik_pole),
        native("clear_ik", {"self", "end"},
               {" Removes the 2-bone IK target whose end bone matches `end`, leaving other targets intact."},
               clear_ik),
        native("clear_reach", {"self"}, {" Clears all 2-bone IK reach targets."},
               [](Actor& self) { self.ik_targets.clear(); }),
    };
}

}  // namespace engine::world::api
