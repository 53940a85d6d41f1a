/*
 * Carries animation clips from one glTF skeleton to an actor's, matching bones by node name. Each
 * key is reduced to its difference from the source's rest pose, turned through model space into
 * the target parent's frame, and put on top of the target's rest pose. The moved clips are
 * appended to a model used for posing only, which is returned together with their names and
 * lengths; neither the World's model nor the actor is changed here.
 */
#include "engine/world/retarget.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <glm/geometric.hpp>

#include "base/text.h"
#include "engine/core/model.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"

namespace engine::world {

namespace {

const Quat kNoRotation{0, 0, 0, 1};

// Equals the inverse only for a unit quaternion, which is how the retargeting below uses it.
Quat conj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// The Hamilton product p * q: as a rotation, q acts first and then p.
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

// `u` and `v` are the rest rotations of the source and target parents in model space, `rs` and
// `rt` the bones' own local rest rotations. `k * conj(rs)` is the turn away from rest; wrapping it
// in `u` expresses it in model space, and wrapping that in `conj(v)` brings it into the target
// parent's frame. With unit inputs, a key equal to `rs` therefore comes out as `rt`.
std::vector<Quat> retarget_rotation_keys(const std::vector<Quat>& keys, Quat u, Quat rs, Quat v, Quat rt) {
    std::vector<Quat> out;
    out.reserve(keys.size());
    for (const Quat& k : keys) {
        const Quat q = mul(mul(mul(conj(v), mul(mul(u, mul(k, conj(rs))), conj(u))), v), rt);
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A zero key has no direction to keep: it stands for no rotation rather than NaN.
        out.push_back(length > 0 && std::isfinite(length) ? q / length : kNoRotation);
    }
    return out;
}

// The offset from the source rest position `ps` takes the same route between frames, scaled by `s`
// on the way. Without parent rotations, a rest height of 1, a key at 1.2, `s` of 0.5 and a target
// rest height of 0.5 give 0.5 + 0.5 * 0.2 = 0.6.
std::vector<glm::vec3> retarget_translation_keys(const std::vector<glm::vec3>& keys, Quat u, glm::vec3 ps, float s,
                                                 glm::vec3 tt, Quat v) {
    std::vector<glm::vec3> out;
    out.reserve(keys.size());
    for (const glm::vec3& p : keys) out.push_back(tt + rotate(conj(v), s * rotate(u, p - ps)));
    return out;
}

namespace {

constexpr float kMinHipHeight = 0.001f;
constexpr float kMinHipRatio = 0.25f, kMaxHipRatio = 4.0f;

Quat as_quat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
// The glm constructor takes w first, while `Quat` lists it last.
glm::quat as_glm(Quat q) { return glm::quat(q.w, q.x, q.y, q.z); }

// The model-space rest rotation of every node.
std::vector<Quat> rest_rotations(const core::Model& model) {
    std::vector<Quat> out;
    for (const glm::mat4& m : model.rest_node_matrices()) out.push_back(as_quat(core::model::matrix_rotation(m)));
    return out;
}

Quat parent_rotation(const core::Model& model, const std::vector<Quat>& rest, uint32_t node) {
    // A node without a parent sits directly in model space, so its parent frame is no rotation.
    const auto parent = model.nodes[node].parent;
    return parent && *parent < rest.size() ? rest[*parent] : kNoRotation;
}

// The rest height of each model's hips, as the ratio that scales carried-over translations;
// 1 unless both have hips clear of the ground.
float hip_ratio(const core::Model& source, const core::Model& target) {
    const auto hs = source.find_node("hips"), ht = target.find_node("hips");
    if (!hs || !ht) return 1.0f;
    const float ys = std::abs(source.rest_node_matrices()[*hs][3].y);
    const float yt = std::abs(target.rest_node_matrices()[*ht][3].y);
    // Written as negated comparisons so that a NaN height also falls back to 1.
    if (!(ys > kMinHipHeight) || !(yt > kMinHipHeight)) return 1.0f;
    // Limits the effect of very unequal rigs: heights of 0.1 and 2 give a ratio of 20, which
    // becomes 4.
    return std::clamp(yt / ys, kMinHipRatio, kMaxHipRatio);
}

// A copy of the model for posing only: its nodes, skin, clips and each primitive's morph
// weights, without vertices, indices, morph deltas or images.
core::Model skeleton_of(const core::Model& model) {
    core::Model out;
    out.nodes = model.nodes;
    out.order = model.order;
    out.skin = model.skin;
    out.clips = model.clips;
    out.size = model.size;
    out.top = model.top;
    for (const core::ModelPrimitive& primitive : model.primitives) {
        core::ModelPrimitive kept;
        kept.node = primitive.node;
        kept.weights = primitive.weights;
        kept.skinned = primitive.skinned;
        // The names stay with empty deltas, so the list of targets keeps its length and order
        // beside the copied weights.
        for (const core::MorphTarget& target : primitive.morph_targets) kept.morph_targets.push_back({target.name, {}});
        out.primitives.push_back(std::move(kept));
    }
    return out;
}

}  // namespace

// retarget -> for each source clip: its rotation channels on every matched bone and its
// translation channels on hips- and root-like bones, moved from the source rest pose onto the
// target's; scales and morph weights are left behind.
base::Result<RetargetedClips> retarget_clips(const World& world, std::string_view path, const Actor& actor) {
    const std::filesystem::path file = TRY(check_asset_path(world, path));
    const core::Model source = TRY(core::Model::load_gltf(file, world.folders.mods));
    // The actor holds only an index, and its slot may be out of range, empty or marked free by
    // now.
    if (actor.model >= world.models.size() || !world.models[actor.model].model || world.models[actor.model].free)
        return base::fail("actor model no longer exists");
    const core::Model& target = actor.pose_model(*world.models[actor.model].model);

    const std::vector<Quat> gs = rest_rotations(source), gt = rest_rotations(target);
    const float ratio = hip_ratio(source, target);
    RetargetedClips out;
    std::vector<core::AnimationClip> animations;
    for (const core::AnimationClip& clip : source.clips) {
        core::AnimationClip moved{clip.name, {}, clip.duration};
        for (const core::ClipChannel& channel : clip.channels) {
            if (channel.node >= source.nodes.size()) continue;
            const core::ModelNode& n = source.nodes[channel.node];
            const auto j = target.find_node(n.name);
            if (!j) continue;
            const core::ModelNode& t = target.nodes[*j];
            const std::string name = base::to_lower_ascii(n.name);
            // Only the end of the lower-cased name counts, so a prefixed bone such as "Rig_Hips"
            // is recognised too.
            const bool hips = name.ends_with("hips") || name.ends_with("pelvis");
            const bool root = !hips && name.ends_with("root");
            // Keys are relative to the parent bone, so the parents' rest rotations are needed to
            // change frames. `ps` is a rotation here, unlike the position of that name in
            // `retarget_translation_keys`.
            const Quat ps = parent_rotation(source, gs, channel.node), pt = parent_rotation(target, gt, *j);
            // The times are reused as they are, which works because both key functions return one
            // key for each key given.
            core::ClipChannel kept{channel.times, {}, *j, channel.step};
            if (const auto* r = std::get_if<core::RotationKeys>(&channel.values)) {
                std::vector<Quat> keys;
                keys.reserve(r->values.size());
                for (const glm::quat& q : r->values) keys.push_back(as_quat(q));
                core::RotationKeys values;
                for (const Quat& q : retarget_rotation_keys(keys, ps, as_quat(n.transform.rotation), pt,
                                                            as_quat(t.transform.rotation)))
                    values.values.push_back(as_glm(q));
                kept.values = std::move(values);
            } else if (const auto* v = std::get_if<core::TranslationKeys>(&channel.values); v && (hips || root)) {
                kept.values = core::TranslationKeys{
                    retarget_translation_keys(v->values, ps, n.transform.translation, ratio, t.transform.translation, pt)};
            } else {
                // Translations of other bones are dropped as well, so those bones keep the
                // target's own offsets instead of the source's proportions.
                continue;
            }
            moved.channels.push_back(std::move(kept));
        }
        if (moved.channels.empty()) continue;
        // The entry is recorded before the clip is moved away, and both lists grow together, so
        // entries stay in the order of the appended clips.
        out.entries.push_back({moved.name, double(moved.duration)});
        animations.push_back(std::move(moved));
    }
    if (animations.empty()) return out;
    // Builds on a copy, so an existing `clip_model` stays untouched and its clips keep their
    // indices: after 3 existing clips, the first new one has index 3.
    auto model = std::make_shared<core::Model>(actor.clip_model ? *actor.clip_model : skeleton_of(target));
    for (core::AnimationClip& clip : animations) model->clips.push_back(std::move(clip));
    out.clip_model = std::move(model);
    return out;
}

}  // namespace engine::world
