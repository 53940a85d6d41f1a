#pragma once
// Rewriting keyframes of one animation channel so that motion authored against one skeleton's
// rest pose plays on another's. Quaternions are (x, y, z, w) and are never normalised on the
// way: only the final rotation is.
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::world {

using Quat = glm::vec4;  // x, y, z, w

// u: source parent rotation, rs: source rest rotation, v: target parent, rt: target rest.
std::vector<Quat> retarget_rotation_keys(const std::vector<Quat>& keys, Quat u, Quat rs, Quat v, Quat rt);
// ps: source rest translation, s: the hip-height scale, tt: target rest translation.
std::vector<glm::vec3> retarget_translation_keys(const std::vector<glm::vec3>& keys, Quat u, glm::vec3 ps, float s,
                                                 glm::vec3 tt, Quat v);

}  // namespace engine::world
