#include "engine/core/model_math.h"

#include <glm/geometric.hpp>

#include <cmath>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace engine::core::model {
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

template <bool Normalise>
void interpolate_one(const RotationJob& job) {
    const glm::quat a(job.a[3], job.a[0], job.a[1], job.a[2]), b(job.b[3], job.b[0], job.b[1], job.b[2]);
    const glm::quat s = slerp(a, b, job.t);
    const glm::quat q = Normalise ? normalise(s) : s;
    job.out[0] = q.x;
    job.out[1] = q.y;
    job.out[2] = q.z;
    job.out[3] = q.w;
}

#if defined(__SSE2__) || defined(_M_X64)
// The near-keys series of `slerp`, and the normalisation after it when asked, for four jobs
// in the four lanes, in the same operations as one at a time. A lane that needs the wide arc
// is done on its own.
template <bool Normalise>
void interpolate_four(const RotationJob* jobs) {
    __m128 ax = _mm_loadu_ps(jobs[0].a), ay = _mm_loadu_ps(jobs[1].a), az = _mm_loadu_ps(jobs[2].a),
           aw = _mm_loadu_ps(jobs[3].a);
    __m128 bx = _mm_loadu_ps(jobs[0].b), by = _mm_loadu_ps(jobs[1].b), bz = _mm_loadu_ps(jobs[2].b),
           bw = _mm_loadu_ps(jobs[3].b);
    _MM_TRANSPOSE4_PS(ax, ay, az, aw);
    _MM_TRANSPOSE4_PS(bx, by, bz, bw);
    const __m128 t = _mm_setr_ps(jobs[0].t, jobs[1].t, jobs[2].t, jobs[3].t);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz)),
                          _mm_mul_ps(aw, bw));
    // The shorter way round: b and the cosine change sign where the cosine is negative.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(d, zero), _mm_set1_ps(-0.0f));
    bx = _mm_xor_ps(bx, flip);
    by = _mm_xor_ps(by, flip);
    bz = _mm_xor_ps(bz, flip);
    bw = _mm_xor_ps(bw, flip);
    d = _mm_xor_ps(d, flip);
    const __m128 linear = _mm_cmpgt_ps(d, _mm_set1_ps(detail::kSlerpSwitch));
    const __m128 series = _mm_and_ps(_mm_cmpge_ps(d, _mm_set1_ps(detail::kSeriesFrom)),
                                     _mm_and_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(t, one)));
    const int wide = ~_mm_movemask_ps(_mm_or_ps(linear, series)) & 0xF;

    auto sin_ratio = [&](__m128 s) {
        const __m128 y = _mm_sub_ps(d, one), s2 = _mm_mul_ps(s, s);
        auto term = [&](float u, float v) { return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(s2, _mm_set1_ps(u)), _mm_set1_ps(v)), y); };
        __m128 r = _mm_add_ps(one, term(1.0f / 78.0f, 6.0f / 13.0f));
        r = _mm_add_ps(one, _mm_mul_ps(term(1.0f / 55.0f, 5.0f / 11.0f), r));
        r = _mm_add_ps(one, _mm_mul_ps(term(1.0f / 36.0f, 4.0f / 9.0f), r));
        r = _mm_add_ps(one, _mm_mul_ps(term(1.0f / 21.0f, 3.0f / 7.0f), r));
        r = _mm_add_ps(one, _mm_mul_ps(term(1.0f / 10.0f, 2.0f / 5.0f), r));
        r = _mm_add_ps(one, _mm_mul_ps(term(1.0f / 3.0f, 1.0f / 3.0f), r));
        return _mm_mul_ps(s, r);
    };
    const __m128 rest = _mm_sub_ps(one, t);
    auto pick = [&](__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); };
    const __m128 wa = pick(linear, rest, sin_ratio(rest)), wb = pick(linear, t, sin_ratio(t));
    __m128 rx = _mm_add_ps(_mm_mul_ps(ax, wa), _mm_mul_ps(bx, wb));
    __m128 ry = _mm_add_ps(_mm_mul_ps(ay, wa), _mm_mul_ps(by, wb));
    __m128 rz = _mm_add_ps(_mm_mul_ps(az, wa), _mm_mul_ps(bz, wb));
    __m128 rw = _mm_add_ps(_mm_mul_ps(aw, wa), _mm_mul_ps(bw, wb));
    // The linear form is normalised as part of the interpolation itself.
    const __m128 normalised = Normalise ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : linear;
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz)), _mm_mul_ps(rw, rw)));
    const __m128 inv = _mm_div_ps(one, length);
    // A length with no finite positive reciprocal gives the zero rotation, as one at a time.
    const __m128 usable = _mm_and_ps(_mm_cmplt_ps(inv, _mm_set1_ps(INFINITY)), _mm_cmpgt_ps(inv, zero));
    const __m128 scale = pick(normalised, _mm_and_ps(usable, inv), one);
    rx = _mm_mul_ps(rx, scale);
    ry = _mm_mul_ps(ry, scale);
    rz = _mm_mul_ps(rz, scale);
    rw = _mm_mul_ps(rw, scale);
    _MM_TRANSPOSE4_PS(rx, ry, rz, rw);
    const __m128 rows[4] = {rx, ry, rz, rw};
    // In channel order, so that of two channels on one node the later wins.
    for (int lane = 0; lane < 4; ++lane) {
        if (wide & (1 << lane)) interpolate_one<Normalise>(jobs[lane]);
        else _mm_storeu_ps(jobs[lane].out, rows[lane]);
    }
}
#endif

template <bool Normalise>
void interpolate_all(std::span<const RotationJob> jobs) {
    size_t done = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; done + 4 <= jobs.size(); done += 4) interpolate_four<Normalise>(&jobs[done]);
#endif
    for (; done < jobs.size(); ++done) interpolate_one<Normalise>(jobs[done]);
}

}  // namespace

void interpolate(std::span<const RotationJob> jobs, bool normalised) {
    if (normalised) interpolate_all<true>(jobs);
    else interpolate_all<false>(jobs);
}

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

}  // namespace engine::core::model
