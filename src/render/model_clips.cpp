// Sampling animation clips at a time.
#include <algorithm>
#include <cmath>

#include "render/model.h"
#include "render/model_math.h"

namespace render {

Keyframes model::find_keyframes(std::span<const float> times, float x) {
    const size_t n = times.size();
    // A NaN time is neither before, after nor between the keys: it takes the first key.
    if (n == 0 || std::isnan(x) || x <= times[0]) return {0, 0, 0.0f};
    if (x >= times[n - 1]) return {n - 1, n - 1, 0.0f};
    const size_t leading = size_t(std::upper_bound(times.begin(), times.end(), x) - times.begin());
    // Clamped, so that times out of order still give two valid keys.
    const size_t j = std::clamp<size_t>(leading, 1, n - 1), i = j - 1;
    const float span = times[j] - times[i];
    return {i, j, span > 0.0f ? (x - times[i]) / span : 0.0f};
}

void Model::sample_clip(uint32_t clip, float time, Pose& pose) const {
    if (clip >= clips.size()) return;
    for (const ClipChannel& ch : clips[clip].channels) {
        if (ch.node >= pose.size()) continue;
        Keyframes k = model::find_keyframes(ch.times, time);
        if (ch.step) k.factor = 0.0f;
        NodeTransform& target = pose[ch.node];
        // A value list shorter than its times leaves the keys it lacks unread.
        auto lerp = [&](const std::vector<glm::vec3>& v, glm::vec3& out) {
            if (k.second < v.size()) out = v[k.first] * (1.0f - k.factor) + v[k.second] * k.factor;
        };
        if (const auto* t = std::get_if<TranslationKeys>(&ch.values)) lerp(t->values, target.translation);
        else if (const auto* s = std::get_if<ScaleKeys>(&ch.values)) lerp(s->values, target.scale);
        else if (const auto* r = std::get_if<RotationKeys>(&ch.values); r && k.second < r->values.size())
            target.rotation = model::normalise(model::slerp(r->values[k.first], r->values[k.second], k.factor));
    }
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
