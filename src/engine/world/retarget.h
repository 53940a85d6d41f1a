#pragma once
// Rewriting keyframes of one animation channel so that motion authored against one skeleton's
// rest pose plays on another's. Quaternions are (x, y, z, w) and are never normalised on the
// way: only the final rotation is.
#include <memory>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "base/result.h"
#include "engine/world/actor.h"

namespace engine::world {

struct World;

using Quat = glm::vec4;  // x, y, z, w

// u: source parent rotation, rs: source rest rotation, v: target parent, rt: target rest.
std::vector<Quat> retarget_rotation_keys(const std::vector<Quat>& keys, Quat u, Quat rs, Quat v, Quat rt);
// ps: source rest translation, s: the hip-height scale, tt: target rest translation.
std::vector<glm::vec3> retarget_translation_keys(const std::vector<glm::vec3>& keys, Quat u, glm::vec3 ps, float s,
                                                 glm::vec3 tt, Quat v);

// The clips of another glTF/GLB file carried over to an actor's skeleton by bone name.
struct RetargetedClips {
    std::vector<ClipEntry> entries;  // the new clips in file order; empty when no bone matched
    // The actor's pose model with the new clips after its own; null when there are none.
    std::shared_ptr<const core::Model> clip_model;
};

// Reads the file at the mod's asset `path` and retargets its clips onto `actor`'s skeleton.
// Fails, with nothing changed anywhere, on a refused path, a file the loader refuses, or an
// actor whose model slot is empty.
base::Result<RetargetedClips> retarget_clips(const World& world, std::string_view path, const Actor& actor);

}  // namespace engine::world
