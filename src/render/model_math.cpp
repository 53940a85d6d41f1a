#include "render/model_math.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace render::model {
namespace {

constexpr float kArcSwitch = 0.99999976f;

// Arc-cosine on [0, 1] to within 2e-8 (Abramowitz and Stegun 4.4.46): the interpolation
// only ever needs it there, and the library call dominated posing.
float acos_unit(float x) {
    const float p = 1.5707963050f +
                    x * (-0.2145988016f +
                         x * (0.0889789874f +
                              x * (-0.0501743046f +
                                   x * (0.0308918810f +
                                        x * (-0.0170881256f + x * (0.0066700901f + x * -0.0012624911f))))));
    return std::sqrt(1.0f - x) * p;
}

}  // namespace

// One arc-cosine and one sine-cosine pair, with sin((1 - t) angle) taken from the angle-sum
// identity.
glm::quat detail::slerp_wide(glm::quat a, glm::quat b, float d, float t) {
    const float angle = acos_unit(d);
    const float s = std::sqrt(1.0f - d * d);
    float sin_t, cos_t;
    ::sincosf(t * angle, &sin_t, &cos_t);
    const float wa = (s * cos_t - d * sin_t) / s, wb = sin_t / s;
    return glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

glm::quat arc(glm::vec3 a, glm::vec3 b) {
    const float d = glm::dot(a, b);
    if (d > kArcSwitch) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (d < -kArcSwitch) {
        // Half turn about any axis perpendicular to a.
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), a);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), a);
        axis = normalise(axis);
        return glm::quat(0.0f, axis.x, axis.y, axis.z);
    }
    const glm::vec3 c = glm::cross(a, b);
    return normalise(glm::quat(1.0f + d, c.x, c.y, c.z));
}

}  // namespace render::model
