#include "engine/world/actor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "engine/core/model.h"
#include "engine/world/api/input.h"

namespace engine::world {

Actor Actor::make(uint64_t id, uint64_t model_slot, const core::Model& model) {
    Actor actor;
    for (const core::AnimationClip& clip : model.clips) actor.clips.push_back({clip.name, double(clip.duration)});
    const auto add_bone = [&](uint32_t node) {
        if (node < model.nodes.size() && !model.nodes[node].name.empty())
            actor.bone_names.push_back(model.nodes[node].name);
    };
    if (model.skin)
        for (const uint32_t joint : model.skin->joints) add_bone(joint);
    else
        for (uint32_t node = 0; node < model.nodes.size(); ++node) add_bone(node);
    for (const core::ModelPrimitive& primitive : model.primitives)
        for (const core::MorphTarget& target : primitive.morph_targets)
            if (std::ranges::find(actor.morph_names, target.name) == actor.morph_names.end())
                actor.morph_names.push_back(target.name);
    actor.size = model.size;
    actor.top = model.top;
    actor.id = id;
    actor.model = model_slot;
    return actor;
}

const core::Model& Actor::pose_model(const core::Model& slot_model) const {
    return clip_model ? *clip_model : slot_model;
}

namespace {

uint32_t clip_index(std::size_t clip) {
    return uint32_t(std::min<std::size_t>(clip, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

uint32_t Actor::pose_clip() const { return clip_index(current); }

std::optional<core::CrossFade> Actor::pose_fade() const {
    if (!prev) return std::nullopt;
    return core::CrossFade{clip_index(prev->first), float(prev->second)};
}

// Both fill `out` element by element, so that its names keep their storage from the last frame.
void Actor::pose_layers(std::vector<core::PoseLayer>& out) const {
    out.resize(layers.size());
    auto to = out.begin();
    for (const auto& [name, layer] : layers) {
        to->mask = layer.mask;
        to->clip = clip_index(layer.clip);
        to->time = layer.time;
        to->weight = layer.weight;
        to->additive = layer.additive;
        ++to;
    }
}

void Actor::pose_rotations(std::vector<core::BoneRotation>& out) const {
    out.resize(bone_rotations.size());
    auto to = out.begin();
    for (const auto& [bone, rotation] : bone_rotations) {
        to->bone = bone;
        to->rotation = rotation;
        ++to;
    }
}

// ---- Clips ----

namespace {

constexpr double kPi = 3.14159265358979323846;

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// A clip clock moved by `step` within [0, length): wrapped, or clamped to [0, length] when it
// does not loop. A clip of no length (or one whose length is not a number) stays at 0. A NaN or
// infinite step, or one that would give no number, leaves the clock where it was.
template <typename T>
T moved_clock(T time, double step, double length, bool wrap) {
    if (!(length > 0)) return T(0);
    if (!std::isfinite(step)) return time;
    const double t = double(time) + step;
    double out;
    if (wrap) {
        out = std::fmod(t, length);
        if (out < 0) out += length;
    } else {
        out = std::clamp(t, 0.0, length);
    }
    if (std::isnan(out)) return time;
    return T(out);
}

double clip_length(const std::vector<ClipEntry>& clips, std::size_t clip) {
    return clip < clips.size() ? clips[clip].duration : 0.0;
}

}  // namespace

std::optional<std::size_t> Actor::find_clip(std::span<const ClipEntry> clips, std::string_view name) {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return i;
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (same_ignoring_ascii_case(clips[i].name, name)) return i;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string_view entry = clips[i].name;
        const std::size_t bar = entry.rfind('|');
        if (bar != std::string_view::npos && same_ignoring_ascii_case(entry.substr(bar + 1), name)) return i;
    }
    return std::nullopt;
}

// A switch fades out of the clip playing now, from where it is, over `fade` seconds; without a
// positive fade it cuts at once. The new clip always starts at 0.
void Actor::switch_clip(std::size_t clip) {
    if (clip == current || clip >= clips.size()) return;
    const bool fading = fade > 0;
    prev = fading ? std::optional(std::pair{current, time}) : std::nullopt;
    fade_len = fade;
    blend = fading ? 0.0 : 1.0;
    current = clip;
    time = 0;
}

bool Actor::play(std::string_view name) {
    const auto found = find_clip(clips, name);
    if (!found) return false;
    switch_clip(*found);
    return true;
}

const ClipEntry* Actor::current_clip() const { return current < clips.size() ? &clips[current] : nullptr; }

// finished -> !looping && time >= duration; a clip whose duration is not a number counts as
// one of no length.
bool Actor::finished() const {
    if (looping) return false;
    const double length = current_clip() ? current_clip()->duration : 0.0;
    return !(time < length);
}

// advance: base clock, the fading clip and the blend, the layer clocks, then the eased weights;
// nothing at all without clips. Allocates nothing.
void Actor::advance_clips(double dt) {
    if (clips.empty()) return;
    const double step = speed * dt;
    time = moved_clock(time, step, clip_length(clips, current), looping);
    if (prev) {
        prev->second = moved_clock(prev->second, step, clip_length(clips, prev->first), true);
        blend += dt / std::max(fade_len, 0.000001);
        if (blend >= 1.0) {
            blend = 1.0;
            prev.reset();
        }
    }
    for (auto& [slot, layer] : layers)
        if (layer.clip < clips.size()) layer.time = moved_clock(layer.time, step, clips[layer.clip].duration, true);
    const float k = std::min(5.0f * float(dt), 1.0f);
    look_weight += ((look_target ? 1.0f : 0.0f) - look_weight) * k;
    for (IkTarget& target : ik_targets) target.weight += (target.target_weight - target.weight) * k;
}

// ---- Layers ----

bool Actor::set_layer(std::string_view slot, std::string_view clip_name, std::string_view mask_bone, double weight,
                      bool additive) {
    const auto found = find_clip(clips, clip_name);
    if (!found) return false;
    AnimLayer layer;
    if (!base::trim_unicode(mask_bone).empty()) layer.mask = std::string(mask_bone);
    layer.clip = *found;
    layer.weight = float(weight);
    layer.additive = additive;
    layers.insert_or_assign(std::string(slot), std::move(layer));
    return true;
}

// ---- Motion ----

double wrap_angle(double a) {
    double r = std::fmod(a + kPi, 2 * kPi);
    if (r < 0) r += 2 * kPi;
    return r - kPi;
}

namespace {

constexpr std::array<std::string_view, 6> kTweenFields{"x", "y", "z", "yaw", "scale", "speed"};
constexpr double kTurnRate = 6.0;  // radians per second while walking
constexpr double kRunSpeed = 2.5;  // metres per second from which a walk plays "run"
constexpr double kArrivalDistance = 0.01;

double& tween_field(Actor& actor, Tween::Field field) {
    switch (field) {
        case Tween::Field::X: return actor.x;
        case Tween::Field::Y: return actor.y;
        case Tween::Field::Z: return actor.z;
        case Tween::Field::Yaw: return actor.yaw;
        case Tween::Field::Scale: return actor.scale;
        case Tween::Field::Speed: break;
    }
    return actor.speed;
}

}  // namespace

base::Status Actor::animate(std::string_view field, double to, double seconds) {
    const auto named = std::ranges::find(kTweenFields, field);
    if (named == kTweenFields.end())
        return base::fail(fmt::format("can't animate {}: try {}", api::quoted_name(field), fmt::join(kTweenFields, ", ")));
    const auto which = Tween::Field(named - kTweenFields.begin());
    std::erase_if(behaviour.tweens, [&](const Tween& t) { return t.field == which; });
    behaviour.tweens.push_back({which, tween_field(*this, which), to, 0.0, seconds > 0 ? seconds : 0.0});
    return {};
}

// A walk keeps the clip to come back to from its first `walk_to`; a target that is not a
// number is no spot to walk to and leaves the actor as it was.
void Actor::walk_to(double tx, double tz) {
    if (std::isnan(tx) || std::isnan(tz)) return;
    if (behaviour.walk) {
        behaviour.walk->x = tx;
        behaviour.walk->z = tz;
    } else {
        behaviour.walk = WalkTarget{tx, tz, current};
    }
}

void Actor::stop() {
    if (behaviour.walk) {
        const std::size_t restore = behaviour.walk->restore_clip;
        behaviour.walk.reset();
        switch_clip(restore);
    }
    behaviour.tweens.clear();
}

// A negative step, or one that is not a number, turns nothing; the yaw is wrapped all the same.
void Actor::turn_toward(double target, double max_step) {
    const double limit = max_step > 0 ? max_step : 0.0;
    double e = std::clamp(wrap_angle(target - yaw), -limit, limit);
    if (std::isnan(e)) e = 0;
    yaw = wrap_angle(yaw + e);
}

void Actor::forward(double dist) {
    x += std::sin(yaw) * dist;
    z += std::cos(yaw) * dist;
}

void Actor::fit(double metres) {
    if (size > 0) scale = metres / size;
}

// motion -> glides in start order, then one step of the walk: arrive, pick the clip, turn
// (at most 6 rad/s), move by the cosine of what is left to turn.
bool Actor::step_motion(double dt) {
    std::erase_if(behaviour.tweens, [&](Tween& t) {
        t.elapsed += dt;
        double p = t.seconds > 0 ? std::min(t.elapsed / t.seconds, 1.0) : 1.0;
        if (std::isnan(p)) p = 1.0;
        tween_field(*this, t.field) = t.from + (t.to - t.from) * p * p * (3 - 2 * p);
        return p >= 1;
    });
    if (!behaviour.walk) return false;
    const double tx = behaviour.walk->x, tz = behaviour.walk->z;
    const double d = std::hypot(tx - x, tz - z);
    const double step = (walk_speed > 0 ? walk_speed : 0.0) * dt;
    if (d <= std::max(step, kArrivalDistance)) {
        x = tx;
        z = tz;
        const std::size_t restore = behaviour.walk->restore_clip;
        behaviour.walk.reset();
        switch_clip(restore);
        return true;
    }
    if (const auto clip = find_clip(clips, walk_speed >= kRunSpeed ? "run" : "walk")) switch_clip(*clip);
    const double heading = std::atan2(tx - x, tz - z);
    const double m = kTurnRate * std::max(dt, 0.0);
    const double e = std::clamp(wrap_angle(heading - yaw), -m, m);
    if (!std::isnan(e)) yaw = wrap_angle(yaw + e);
    const double f = std::max(std::cos(heading - yaw), 0.0);
    if (std::isnan(f)) return false;
    x += std::sin(yaw) * step * f;
    z += std::cos(yaw) * step * f;
    return false;
}

// ---- Bones and IK ----

namespace {

// The entry of a name-keyed override list for `bone`, appended when there is none.
template <typename T>
T& override_entry(std::vector<std::pair<std::string, T>>& list, std::string_view bone) {
    const auto found = std::ranges::find_if(list, [&](const auto& entry) { return same_ignoring_ascii_case(entry.first, bone); });
    if (found != list.end()) return found->second;
    return list.emplace_back(std::string(bone), T{}).second;
}

}  // namespace

void Actor::set_bone_rotation(std::string_view bone, glm::quat rotation) {
    override_entry(bone_rotations, bone) = rotation;
}

void Actor::set_bone_offset(std::string_view bone, glm::vec3 offset) { override_entry(bone_offsets, bone) = offset; }

IkTarget* Actor::find_ik_target(std::string_view end) {
    const auto found = std::ranges::find_if(ik_targets, [&](const IkTarget& t) { return same_ignoring_ascii_case(t.end, end); });
    return found == ik_targets.end() ? nullptr : &*found;
}

void Actor::set_ik_target(std::string_view upper, std::string_view mid, std::string_view end, glm::vec3 target,
                          glm::vec3 pole) {
    if (IkTarget* t = find_ik_target(end)) {
        t->upper = upper;
        t->mid = mid;
        t->target = target;
        t->pole = pole;
        t->target_weight = 1.0f;
        return;
    }
    ik_targets.push_back({std::string(upper), std::string(mid), std::string(end), target, pole, 0.0f, 1.0f});
}

}  // namespace engine::world
