#pragma once
// Vector and quaternion helpers shared by clip sampling and posing. Posing runs them for
// every joint of every actor each frame, so the hot ones are inline.
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <span>

// Inlined even where the compiler would not: a quaternion passed by value goes through memory
// in halves, and the stall of reading it back cost more than the arithmetic.
#if defined(_MSC_VER)
#define MORVIC_HOT_INLINE __forceinline
#else
#define MORVIC_HOT_INLINE inline __attribute__((always_inline))
#endif

namespace engine::core::model {

namespace detail {

inline constexpr float kSlerpSwitch = 0.99999988f;
// From this cosine on, sin(t angle) / sin(angle) comes from its series in (cos angle - 1),
// whose six terms stay within 1e-7 of the exact value there.
inline constexpr float kSeriesFrom = 0.9f;

inline bool usable_reciprocal(float length) {
    const float inv = 1.0f / length;
    return std::isfinite(inv) && inv > 0.0f;
}

// sin(t angle) / sin(angle) for cos angle = x in [kSeriesFrom, 1) and t in [0, 1]: the terms
// b_i (x - 1)^i with b_0 = t and b_i = b_(i-1) (t^2 - i^2) / (i (2i + 1)), i = 1..6, summed
// inside out.
MORVIC_HOT_INLINE float sin_ratio(float t, float x) {
    const float y = x - 1.0f, t2 = t * t;
    float r = 1.0f + (t2 * (1.0f / 78.0f) - 6.0f / 13.0f) * y;
    r = 1.0f + (t2 * (1.0f / 55.0f) - 5.0f / 11.0f) * y * r;
    r = 1.0f + (t2 * (1.0f / 36.0f) - 4.0f / 9.0f) * y * r;
    r = 1.0f + (t2 * (1.0f / 21.0f) - 3.0f / 7.0f) * y * r;
    r = 1.0f + (t2 * (1.0f / 10.0f) - 2.0f / 5.0f) * y * r;
    r = 1.0f + (t2 * (1.0f / 3.0f) - 1.0f / 3.0f) * y * r;
    return t * r;
}

// The rest of the arc, for rotations further apart.
glm::quat slerp_wide(glm::quat a, glm::quat b, float d, float t);

}  // namespace detail

// Divides by the length; a vector whose length has no finite positive reciprocal (zero,
// infinite or NaN) becomes the zero vector.
inline glm::vec3 normalise(glm::vec3 v) {
    const float length = std::sqrt(glm::dot(v, v));
    return detail::usable_reciprocal(length) ? v * (1.0f / length) : glm::vec3(0.0f);
}

MORVIC_HOT_INLINE glm::quat normalise(glm::quat q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!detail::usable_reciprocal(length)) return glm::quat(0.0f, 0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / length;
    return glm::quat(q.w * inv, q.x * inv, q.y * inv, q.z * inv);
}

// A normalised vector is a direction when its squared length is above 0.5.
inline bool is_direction(glm::vec3 v) { return glm::dot(v, v) > 0.5f; }

// Spherical interpolation along the shorter arc; nearly equal rotations interpolate linearly.
MORVIC_HOT_INLINE glm::quat slerp(glm::quat a, glm::quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        b = -b;
        d = -d;
    }
    if (d > detail::kSlerpSwitch) return normalise(a * (1.0f - t) + b * t);
    if (!(d >= detail::kSeriesFrom && t >= 0.0f && t <= 1.0f)) return detail::slerp_wide(a, b, d, t);
    // Neighbouring keys of a clip nearly always land here: no transcendental call.
    const float wa = detail::sin_ratio(1.0f - t, d), wb = detail::sin_ratio(t, d);
    return glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

// One spherical interpolation waiting to be done with others: out := slerp(a, b, t), each
// pointing at x, y, z, w. `out` may be `a` or `b`.
struct RotationJob {
    const float* a;
    const float* b;
    float t;
    float* out;
};

// Does the jobs four at a time where the processor allows, with the same results as one at a
// time, in list order (of two jobs writing one place the later wins), normalising each result
// when asked.
void interpolate(std::span<const RotationJob> jobs, bool normalised);

// The shortest rotation turning unit vector a onto unit vector b.
glm::quat arc(glm::vec3 a, glm::vec3 b);

}  // namespace engine::core::model
