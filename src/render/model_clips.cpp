// Sampling animation clips at a time.
#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "render/model.h"
#include "render/model_math.h"

namespace render {

namespace {

// The keys around x, first looked for at `hint` (the first key after x, if it is right) and
// near there, and only searched for when not within a few keys of it. For keys in order the
// pair that brackets x is unique, so the result is the binary search's.
MORVIC_HOT_INLINE Keyframes locate(std::span<const float> times, float x, size_t hint) {
    const size_t n = times.size();
    // A NaN time is neither before, after nor between the keys: it takes the first key.
    if (n == 0 || std::isnan(x) || x <= times[0]) return {0, 0, 0.0f};
    if (x >= times[n - 1]) return {n - 1, n - 1, 0.0f};
    // Here n >= 2 and times[0] < x < times[n - 1]; j is the first key after x.
    size_t j = std::clamp<size_t>(hint, 1, n - 1);
    for (int step = 0; step < 3 && j < n - 1 && times[j] <= x; ++step) ++j;
    for (int step = 0; step < 3 && j > 1 && times[j - 1] > x; ++step) --j;
    if (!(times[j - 1] <= x && x < times[j])) {
        const size_t leading = size_t(std::upper_bound(times.begin(), times.end(), x) - times.begin());
        // Clamped, so that times out of order still give two valid keys.
        j = std::clamp<size_t>(leading, 1, n - 1);
    }
    const size_t i = j - 1;
    const float span = times[j] - times[i];
    return {i, j, span > 0.0f ? (x - times[i]) / span : 0.0f};
}

// Where evenly spaced keys would put x.
inline size_t even_guess(std::span<const float> times, float x) {
    const size_t n = times.size();
    if (n < 2) return 1;
    const float guess = (x - times[0]) / (times[n - 1] - times[0]) * float(n - 1);
    return guess >= 0.0f && guess < float(n) ? size_t(guess) + 1 : 1;
}

}  // namespace

// Keys are nearly always evenly spaced, so the key is first looked for where an even spacing
// puts it.
Keyframes model::find_keyframes(std::span<const float> times, float x) { return locate(times, x, even_guess(times, x)); }

namespace {

// One key interpolation of a rotation channel, waiting to be done four at a time.
struct RotationJob {
    const float* a;  // x, y, z, w of the two keys
    const float* b;
    float t;
    float* out;
};

void interpolate_one(const RotationJob& job) {
    const glm::quat a(job.a[3], job.a[0], job.a[1], job.a[2]), b(job.b[3], job.b[0], job.b[1], job.b[2]);
    const glm::quat q = model::normalise(model::slerp(a, b, job.t));
    job.out[0] = q.x;
    job.out[1] = q.y;
    job.out[2] = q.z;
    job.out[3] = q.w;
}

#if defined(__SSE2__) || defined(_M_X64)
// The near-keys series of `model::slerp` and the normalisation after it, for four channels
// in the four lanes, in the same operations as one at a time. A lane that needs the wide arc
// is done on its own.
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
    const __m128 linear = _mm_cmpgt_ps(d, _mm_set1_ps(model::detail::kSlerpSwitch));
    const __m128 series = _mm_and_ps(_mm_cmpge_ps(d, _mm_set1_ps(model::detail::kSeriesFrom)),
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
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz)), _mm_mul_ps(rw, rw)));
    const __m128 inv = _mm_div_ps(one, length);
    // A length with no finite positive reciprocal gives the zero rotation, as one at a time.
    const __m128 usable = _mm_and_ps(_mm_cmplt_ps(inv, _mm_set1_ps(INFINITY)), _mm_cmpgt_ps(inv, zero));
    const __m128 scale = _mm_and_ps(usable, inv);
    rx = _mm_mul_ps(rx, scale);
    ry = _mm_mul_ps(ry, scale);
    rz = _mm_mul_ps(rz, scale);
    rw = _mm_mul_ps(rw, scale);
    _MM_TRANSPOSE4_PS(rx, ry, rz, rw);
    const __m128 rows[4] = {rx, ry, rz, rw};
    // In channel order, so that of two channels on one node the later wins.
    for (int lane = 0; lane < 4; ++lane) {
        if (wide & (1 << lane)) interpolate_one(jobs[lane]);
        else _mm_storeu_ps(jobs[lane].out, rows[lane]);
    }
}
#endif

thread_local std::vector<RotationJob> rotation_jobs;

}  // namespace

void Model::sample_clip(uint32_t clip, float time, Pose& pose) const {
    if (clip >= clips.size()) return;
    std::vector<RotationJob>& jobs = rotation_jobs;
    jobs.clear();
    // Channels of one clip mostly share their key times. A channel whose ends and whose keys at
    // the previous channel's pair are those of the previous channel gets the same keys and
    // factor from the search, so those are taken as they are; otherwise the previous channel's
    // key is the first place to look, and only a miss costs a guess from the spacing.
    Keyframes last{0, 0, 0.0f};
    const float* last_times = nullptr;
    size_t last_count = 0;
    for (const ClipChannel& ch : clips[clip].channels) {
        if (ch.node >= pose.size()) continue;
        const std::vector<float>& times = ch.times;
        const bool alike = last_times && times.size() == last_count && times.front() == last_times[0] &&
                           times.back() == last_times[last_count - 1];
        Keyframes k = last;
        if (!alike || times[last.first] != last_times[last.first] || times[last.second] != last_times[last.second])
            k = locate(times, time, alike ? last.second : even_guess(times, time));
        if (!times.empty()) {
            last = k;
            last_times = times.data();
            last_count = times.size();
        }
        if (ch.step) k.factor = 0.0f;
        NodeTransform& target = pose[ch.node];
        // A value list shorter than its times leaves the keys it lacks unread.
        auto lerp = [&](const std::vector<glm::vec3>& v, glm::vec3& out) {
            if (k.second < v.size()) out = v[k.first] * (1.0f - k.factor) + v[k.second] * k.factor;
        };
        if (const auto* t = std::get_if<TranslationKeys>(&ch.values)) lerp(t->values, target.translation);
        else if (const auto* s = std::get_if<ScaleKeys>(&ch.values)) lerp(s->values, target.scale);
        else if (const auto* r = std::get_if<RotationKeys>(&ch.values); r && k.second < r->values.size())
            jobs.push_back({&r->values[k.first].x, &r->values[k.second].x, k.factor, &target.rotation.x});
    }
    // Rotations only write rotations, so doing them after the other channels changes nothing.
    size_t done = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; done + 4 <= jobs.size(); done += 4) interpolate_four(&jobs[done]);
#endif
    for (; done < jobs.size(); ++done) interpolate_one(jobs[done]);
}

void Model::sample_clip_weights(uint32_t clip, float time, NodeMorphWeights& weights) const {
    if (clip >= clips.size() || clips[clip].channels.empty() || weights.empty()) return;
    for (const ClipChannel& ch : clips[clip].channels) {
        const auto* keys = std::get_if<WeightKeys>(&ch.values);
        if (!keys) continue;
        const auto found = weights.find(ch.node);
        if (found == weights.end()) continue;
        Keyframes k = model::find_keyframes(ch.times, time);
        if (ch.step) k.factor = 0.0f;
        std::vector<float>& w = found->second;
        const size_t p = keys->per_key;
        for (size_t i = 0; i < p && i < w.size(); ++i) {
            const size_t a = p * k.first + i, b = p * k.second + i;
            if (a < keys->weights.size() && b < keys->weights.size())
                w[i] = keys->weights[a] + (keys->weights[b] - keys->weights[a]) * k.factor;
        }
    }
}

}  // namespace render
