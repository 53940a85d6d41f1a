#include "engine/world/actor.h"

#include <algorithm>
#include <cmath>

#include "render/model.h"

namespace engine::world {

Actor Actor::make(uint64_t id, uint64_t model_slot, const render::Model& model) {
    Actor actor;
    for (const render::AnimationClip& clip : model.clips) actor.clips.push_back({clip.name, double(clip.duration)});
    const auto add_bone = [&](uint32_t node) {
        if (node < model.nodes.size() && !model.nodes[node].name.empty())
            actor.bone_names.push_back(model.nodes[node].name);
    };
    if (model.skin)
        for (const uint32_t joint : model.skin->joints) add_bone(joint);
    else
        for (uint32_t node = 0; node < model.nodes.size(); ++node) add_bone(node);
    for (const render::ModelPrimitive& primitive : model.primitives)
        for (const render::MorphTarget& target : primitive.morph_targets)
            if (std::ranges::find(actor.morph_names, target.name) == actor.morph_names.end())
                actor.morph_names.push_back(target.name);
    actor.size = model.size;
    actor.top = model.top;
    actor.id = id;
    actor.model = model_slot;
    return actor;
}

// A straight walk on the ground plane at `walk_speed`, until the motion feature replaces it.
bool step_motion(Actor& actor, double dt) {
    if (!actor.behaviour.walk) return false;
    const double dx = actor.behaviour.walk->x - actor.x, dz = actor.behaviour.walk->z - actor.z;
    const double left = std::hypot(dx, dz);
    const double step = std::max(actor.walk_speed, 0.0) * dt;
    if (left <= step) {
        actor.x = actor.behaviour.walk->x;
        actor.z = actor.behaviour.walk->z;
        actor.behaviour.walk.reset();
        return true;
    }
    actor.x += dx * (step / left);
    actor.z += dz * (step / left);
    return false;
}

void advance_clips(Actor& actor, double dt) { actor.time += dt; }

}  // namespace engine::world
