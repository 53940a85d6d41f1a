#pragma once
// The Actor record: one model placed in the World. Scripts, the World's actor list and the
// renderer share one record through reference-counted handles. Fields keep their declaration
// order; each feature (motion, clips, layers, bones, IK, look-at, morphs, uniforms) owns its
// own fields and reads the rest.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/world/objects.h"
#include "rune/value.h"

namespace render {
class Model;
}

namespace engine::world {

// An animation clip the actor can play.
struct ClipEntry {
    std::string name;
    double duration = 0;  // seconds
};

// One running glide of a numeric field toward a value.
struct Tween {
    enum class Field { X, Y, Z, Yaw, Scale, Speed };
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

    // A fresh actor of the model in `model_slot`: its clips, bone and morph names and its two
    // measures come from the model, everything else from the defaults above.
    static Actor make(uint64_t id, uint64_t model_slot, const render::Model& model);
};

// The motion and clip steps of an actor's frame; true in the frame in which a walk arrives.
// These stand in until the motion and clip features replace them.
bool step_motion(Actor& actor, double dt);
void advance_clips(Actor& actor, double dt);

}  // namespace engine::world
