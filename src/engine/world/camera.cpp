// The orbit camera's maths: where it looks and the matrix it sees through (depth 0..1, as
// the GPU's clip space has it). Everything is 32-bit, with single-precision sine and cosine,
// so the app, the pointer queries and the test runner agree to the last bit.
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"

namespace engine::world {
namespace {

// Below `lo` becomes `lo`, then above `hi` becomes `hi`; a NaN counts as `lo`, so a record
// written by hand with a NaN still gives ordered planes.
float keep_within(float value, float lo, float hi) {
    if (!(value >= lo)) value = lo;
    return value > hi ? hi : value;
}

bool finite(glm::vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// The followed actor's head height when it can be read now, else the fixed target, else the
// origin; a point that is not finite is passed over the same way.
glm::vec3 Camera::target_point(const World& world) const {
    if (world.camera_follow && world.camera_follow->actor)
        if (const auto held = read_object<Actor>(*world.camera_follow->actor)) {
            const Actor& actor = **held;
            const glm::vec3 head{float(actor.x), float(actor.y + 0.3 * actor.scale * actor.size), float(actor.z)};
            if (finite(head)) return head;
        }
    if (target && finite(*target)) return *target;
    return glm::vec3(0);
}

glm::vec3 Camera::eye(glm::vec3 at) const {
    const float p = keep_within(pitch, -1.55f, 1.55f);
    return at + distance * glm::vec3(std::sin(yaw) * std::cos(p), std::sin(p), std::cos(yaw) * std::cos(p));
}

// projection x look-at, column by column: right-handed view along -Z, depth 0 at the near
// plane and 1 at the far plane, far kept at least 1 beyond near.
glm::mat4 Camera::view_projection(glm::vec3 at, float aspect) const {
    const float n = keep_within(near, 0.01f, 50.0f);
    const float fr = keep_within(far, n + 1.0f, 50000.0f);
    const glm::vec3 e = eye(at);
    const glm::vec3 f = glm::normalize(at - e);
    const glm::vec3 s = glm::normalize(glm::cross(f, glm::vec3(0, 1, 0)));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 view(1.0f);
    view[0] = {s.x, u.x, -f.x, 0};
    view[1] = {s.y, u.y, -f.y, 0};
    view[2] = {s.z, u.z, -f.z, 0};
    view[3] = {-glm::dot(s, e), -glm::dot(u, e), glm::dot(f, e), 1};

    const float h = keep_within(fov, 5.0f, 150.0f) * 0.017453292f * 0.5f;
    const float F = std::cos(h) / std::sin(h);
    const float k = 1.0f / (fr - n);
    glm::mat4 projection(0.0f);
    projection[0][0] = F / aspect;
    projection[1][1] = F;
    projection[2][2] = -fr * k;
    projection[2][3] = -1.0f;
    projection[3][2] = (-n * fr) * k;
    return projection * view;
}

glm::dvec3 World::camera_eye() const { return camera.eye(camera.target_point(*this)); }

}  // namespace engine::world
