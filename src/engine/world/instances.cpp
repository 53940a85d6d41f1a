/*
 * Edits one set of instances held as two parallel lists: `data`, with kRecordFloats floats per
 * instance, and `anim`, with one entry per instance. Adding, removing and clearing change both
 * together, so an index names the same instance in each. Moving writes only `data`, while the
 * clip, speed and time functions write only `anim` and so leave `version` alone. Removal reorders
 * the set, so an index kept from before may then name another instance.
 */
#include "engine/world/instances.h"

#include <algorithm>

namespace engine::world::instance_set {

namespace {

float* record(Instances& set, std::size_t i) { return set.data.data() + i * Instances::kRecordFloats; }

// The last record of both lists moves into place i (or is just dropped when it is i).
void swap_remove(Instances& set, std::size_t i) {
    // The set must not be empty, since the count is unsigned; both callers check first. Removing
    // index 1 from [a, b, c, d] gives [a, d, c].
    const std::size_t last = count(set) - 1;
    if (i != last) {
        std::copy_n(record(set, last), Instances::kRecordFloats, record(set, i));
        set.anim[i] = set.anim[last];
    }
    set.data.resize(last * Instances::kRecordFloats);
    set.anim.pop_back();
}

std::optional<std::size_t> find_clip(const Instances& set, std::string_view name) {
    // When two clips share a name, the first one wins.
    for (std::size_t k = 0; k < set.clips.size(); ++k)
        if (set.clips[k].name == name) return k;
    return std::nullopt;
}

}  // namespace

void add(Instances& set, double x, double y, double z, double yaw, double scale) {
    set.data.insert(set.data.end(),
                    {float(x), float(y), float(z), float(yaw), float(scale), set.tint.r, set.tint.g, set.tint.b});
    set.anim.push_back({});
    ++set.version;
}

void clear(Instances& set) {
    set.data.clear();
    set.anim.clear();
    ++set.version;
}

std::optional<glm::vec3> position(const Instances& set, int64_t i) {
    if (!valid(set, i)) return std::nullopt;
    const float* d = set.data.data() + std::size_t(i) * Instances::kRecordFloats;
    return glm::vec3(d[0], d[1], d[2]);
}

void remove(Instances& set, int64_t i) {
    if (!valid(set, i)) return;
    swap_remove(set, std::size_t(i));
    ++set.version;
}

// j walks up; a removed j is tested again, since it now holds the former last instance.
int64_t remove_within(Instances& set, double x, double z, double radius) {
    // Height plays no part. Radius 2 gives r2 = 4: an instance 1 away in x and 1.5 in z (3.25)
    // goes, one 2 away in both (8) stays.
    const float r2 = float(radius * radius);
    const float cx = float(x), cz = float(z);
    int64_t removed = 0;
    std::size_t j = 0;
    while (j < count(set)) {
        const float* d = record(set, j);
        const float dx = d[0] - cx, dz = d[2] - cz;
        if (dx * dx + dz * dz <= r2) {
            swap_remove(set, j);
            ++removed;
        } else {
            ++j;
        }
    }
    if (removed > 0) ++set.version;
    return removed;
}

void move_to(Instances& set, int64_t i, double x, double y, double z, double yaw) {
    if (!valid(set, i)) return;
    // Only the first four floats change; the scale and tint after them keep their values.
    float* d = record(set, std::size_t(i));
    d[0] = float(x);
    d[1] = float(y);
    d[2] = float(z);
    d[3] = float(yaw);
    ++set.version;
}

bool play(Instances& set, int64_t i, std::string_view name) {
    const auto k = find_clip(set, name);
    if (!k || !valid(set, i)) return false;
    Instances::Animation& animation = set.anim[std::size_t(i)];
    // Asking again for the clip already playing does not restart it, so repeated calls do no harm
    // to the motion.
    if (animation.clip_index() != *k) {
        animation.clip = float(*k);
        animation.time = 0.0f;
    }
    return true;
}

bool play_all(Instances& set, std::string_view name) {
    const auto k = find_clip(set, name);
    if (!k) return false;
    // Unlike `play`, this keeps each instance's time, even where the clip changes.
    for (Instances::Animation& animation : set.anim) animation.clip = float(*k);
    return true;
}

void set_speed(Instances& set, int64_t i, double speed) {
    if (valid(set, i)) set.anim[std::size_t(i)].speed = float(speed);
}

void set_time(Instances& set, int64_t i, double time) {
    if (valid(set, i)) set.anim[std::size_t(i)].time = float(time);
}

}  // namespace engine::world::instance_set
