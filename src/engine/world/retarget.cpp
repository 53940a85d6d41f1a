#include "engine/world/retarget.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace engine::world {

namespace {

Quat conj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat mul(Quat p, Quat q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// Also scales by the squared length of q, which is left as given.
glm::vec3 rotate(Quat q, glm::vec3 v) {
    const glm::vec3 u(q.x, q.y, q.z);
    return (q.w * q.w - glm::dot(u, u)) * v + 2 * glm::dot(u, v) * u + 2 * q.w * glm::cross(u, v);
}

}  // namespace

std::vector<Quat> retarget_rotation_keys(const std::vector<Quat>& keys, Quat u, Quat rs, Quat v, Quat rt) {
    std::vector<Quat> out;
    out.reserve(keys.size());
    for (const Quat& k : keys) {
        const Quat q = mul(mul(mul(conj(v), mul(mul(u, mul(k, conj(rs))), conj(u))), v), rt);
        out.push_back(q / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w));
    }
    return out;
}

std::vector<glm::vec3> retarget_translation_keys(const std::vector<glm::vec3>& keys, Quat u, glm::vec3 ps, float s,
                                                 glm::vec3 tt, Quat v) {
    std::vector<glm::vec3> out;
    out.reserve(keys.size());
    for (const glm::vec3& p : keys) out.push_back(tt + rotate(conj(v), s * rotate(u, p - ps)));
    return out;
}

}  // namespace engine::world
