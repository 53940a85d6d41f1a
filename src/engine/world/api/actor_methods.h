#pragma once
// The Actor's methods, in groups that `register_actor_type` installs in turn (the motion
// methods that `register_timers` installs are declared in root_module.h).
#include <vector>

#include "engine/world/api/native_fn.h"

namespace engine::world::api {

// play, load_clips, restart, clip, clips, duration, finished.
std::vector<NativeFn> actor_clip_methods();
// fit, forward, turn_toward.
std::vector<NativeFn> actor_placing_methods();
// morph, get_morph, morphs, clear_morphs.
std::vector<NativeFn> actor_morph_methods();
// bones.
std::vector<NativeFn> actor_bone_list_methods();
// play_layer, play_additive, stop_layer.
std::vector<NativeFn> actor_layer_methods();
// rotate_bone, offset_bone, bone_pos, clear_bones, look_at, clear_look_at, reach_left,
// reach_right, ik, ik_weight, ik_pole, clear_ik, clear_reach.
std::vector<NativeFn> actor_bone_methods();
// attach, detach.
std::vector<NativeFn> actor_attach_methods();

}  // namespace engine::world::api
