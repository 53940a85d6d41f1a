#pragma once
// The Actor record: one model placed in the World. Scripts, the World's actor list and the
// renderer share one record through reference-counted handles. Fields keep their declaration
// order; each feature (motion, clips, layers, bones, IK, look-at, morphs, uniforms) owns its
// own fields and reads the rest.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "base/result.h"
#include "engine/world/objects.h"
#include "rune/value.h"

namespace engine::core {
class Model;
struct BoneRotation;
struct CrossFade;
struct PoseLayer;
}

namespace engine::world {

// An animation clip the actor can play.
struct ClipEntry {
    std::string name;
    double duration = 0;  // seconds
};

// One running glide of a numeric field toward a value.
struct Tween {
    enum class Field { X, Y, Z, Yaw, Scale, Speed };  // the order of the names `animate` lists
    Field field = Field::X;
    double from = 0, to = 0;
    double elapsed = 0, seconds = 0;
};

// The spot a walk is heading for and the clip to play again when it ends.
struct WalkTarget {
    double x = 0, z = 0;
    std::size_t restore_clip = 0;
};

struct Behaviour {
    std::vector<Tween> tweens;
    std::optional<WalkTarget> walk;
};

// A named animation layer: a clip over the whole body or one bone's subtree.
struct AnimLayer {
    std::optional<std::string> mask;
    std::size_t clip = 0;
    float time = 0;
    float weight = 0;
    bool additive = false;
};

// A two-bone IK chain brought to a world point, keyed by its end bone.
struct IkTarget {
    std::string upper, mid, end;
    glm::vec3 target{0};
    glm::vec3 pole{0};
    float weight = 0;
    float target_weight = 0;
};

// The parent actor (by id) and the bone this actor rides on.
struct Attachment {
    uint64_t parent = 0;
    std::string bone;
};

struct Actor {
    std::string tag;
    bool solid = false;
    double speed = 1.0;
    double fade = 0.2;
    bool looping = true;
    double x = 0, y = 0, z = 0;
    double yaw = 0;
    double scale = 1.0;
    double time = 0;
    double size = 1.0;  // the model's largest bounding-box side, in model units
    double top = 1.0;   // the model's highest point above its origin
    int64_t shader = -1;
    int64_t texture = -1;
    double walk_speed = 1.4;
    rune::Value when_arrived;
    uint64_t id = 0;
    uint64_t model = 0;  // slot in World.models
    Uniforms uniforms;
    Behaviour behaviour;
    std::vector<ClipEntry> clips;
    std::vector<std::string> bone_names;
    std::vector<std::string> morph_names;
    std::map<std::string, float> morph_overrides;
    std::map<std::string, AnimLayer> layers;
    std::vector<std::pair<std::string, glm::quat>> bone_rotations;
    std::vector<std::pair<std::string, glm::vec3>> bone_offsets;
    std::optional<glm::vec3> look_target;
    float look_weight = 0;
    std::vector<IkTarget> ik_targets;
    std::optional<Attachment> attach;
    std::size_t current = 0;
    std::optional<std::pair<std::size_t, double>> prev;
    double fade_len = 0;
    double blend = 1.0;
    // The model this actor is posed with once `load_clips` has added clips: the slot model's
    // nodes, skin, morph weights and clips followed by this actor's added ones, so that entry i
    // of `clips` is clip i of it. Null until then; the actor is drawn and collides with its
    // slot's model all along, whose clips stay as the file gave them.
    std::shared_ptr<const core::Model> clip_model;

    // A fresh actor of the model in `model_slot`: its clips, bone and morph names and its two
    // measures come from the model, everything else from the defaults above.
    static Actor make(uint64_t id, uint64_t model_slot, const core::Model& model);

    // The model to pose this actor with: `clip_model`, else the model of its slot. `current`,
    // `prev` and each layer's `clip` index its clips, as they index `clips`.
    const core::Model& pose_model(const core::Model& slot_model) const;
    // The clip state in the terms that posing `pose_model` takes: the current clip's index,
    // the clip fading out, the layers in key order and the bone rotation overrides. The lists
    // are filled afresh into the caller's vectors, which the renderer keeps between actors.
    uint32_t pose_clip() const;
    std::optional<core::CrossFade> pose_fade() const;
    void pose_layers(std::vector<core::PoseLayer>& out) const;
    void pose_rotations(std::vector<core::BoneRotation>& out) const;

    // The first entry whose name is `name` byte for byte, else ignoring ASCII case, else whose
    // part after its last '|' is `name` ignoring ASCII case.
    static std::optional<std::size_t> find_clip(std::span<const ClipEntry> clips, std::string_view name);

    // Clips: `play` switches to the named clip (true when one matched); `switch_clip` is the
    // switch itself, crossfading over `fade` seconds, and changes nothing for the current clip
    // or an index past the list.
    bool play(std::string_view name);
    void switch_clip(std::size_t clip);
    // The current clip's entry, or none for an actor without clips.
    const ClipEntry* current_clip() const;
    bool finished() const;

    // Layers: a clip on a named slot, over the subtree of `mask_bone` (the whole body when it
    // is blank); false, with the layers unchanged, when no clip matches.
    bool set_layer(std::string_view slot, std::string_view clip_name, std::string_view mask_bone, double weight,
                   bool additive);

    // Motion. `animate` takes the field's name as a script gives it ("x", "y", "z", "yaw",
    // "scale" or "speed") and fails on any other.
    base::Status animate(std::string_view field, double to, double seconds);
    void walk_to(double x, double z);
    void stop();
    void turn_toward(double target, double max_step);
    void forward(double dist);
    void fit(double metres);

    // Bone overrides: one entry per name, names compared by length and ASCII-folded letters;
    // a later call replaces the value and keeps the first spelling and place.
    void set_bone_rotation(std::string_view bone, glm::quat rotation);
    void set_bone_offset(std::string_view bone, glm::vec3 offset);

    // IK: the target whose end bone matches `end` under the same rule, or null.
    IkTarget* find_ik_target(std::string_view end);
    // Re-aims the chain ending at `end` and lets it ease back to full weight from where it is,
    // or appends it fading in from 0; the first spelling of `end` stays.
    void set_ik_target(std::string_view upper, std::string_view mid, std::string_view end, glm::vec3 target,
                       glm::vec3 pole);

    // The frame's steps, motion first: glides and the walk (true in the frame a walk arrives),
    // then every clip clock, the crossfade and the eased look-at and IK weights.
    bool step_motion(double dt);
    void advance_clips(double dt);
};

// An angle in [-pi, pi).
double wrap_angle(double a);

}  // namespace engine::world
