// Sampling animation clips at a time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/model.h"
#include "engine/core/model_math.h"

namespace engine::core {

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

thread_local std::vector<model::RotationJob> rotation_jobs;

}  // namespace

void Model::sample_clip(uint32_t clip, float time, Pose& pose) const {
    if (clip >= clips.size()) return;
    std::vector<model::RotationJob>& jobs = rotation_jobs;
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
    model::interpolate(jobs, true);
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

}  // namespace engine::core
