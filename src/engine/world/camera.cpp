// The orbit camera's maths: where it looks and the matrix it sees through (depth 0..1, as
// the GPU's clip space has it).
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"

namespace engine::world {

glm::vec3 Camera::target_point(const World& world) const {
    if (world.camera_follow && world.camera_follow->actor)
        if (const auto held = read_object<Actor>(*world.camera_follow->actor)) {
            const Actor& actor = **held;
            return {float(actor.x), float(actor.y + 0.3 * actor.scale * actor.size), float(actor.z)};
        }
    return target.value_or(glm::vec3(0));
}

glm::vec3 Camera::eye(glm::vec3 at) const {
    const float p = std::clamp(pitch, -1.55f, 1.55f);
    return at + distance * glm::vec3(std::sin(yaw) * std::cos(p), std::sin(p), std::cos(yaw) * std::cos(p));
}

glm::mat4 Camera::view_projection(glm::vec3 at, float aspect) const {
    const float near_plane = std::clamp(near, 0.01f, 50.0f);
    const float far_plane = std::max(far, near_plane + 0.01f);
    const float fov_y = glm::radians(std::clamp(fov, 5.0f, 150.0f));
    const glm::mat4 view = glm::lookAtRH(eye(at), at, glm::vec3(0, 1, 0));
    return glm::perspectiveRH_ZO(fov_y, aspect, near_plane, far_plane) * view;
}

}  // namespace engine::world
