// Poses, node matrices, look-at, two-bone IK, skinning matrices, morph weights and the
// rest-pose collider.
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "render/model.h"
#include "render/model_math.h"

namespace render {
namespace {

// Layers, look-at and IK chains at or below this weight are skipped. The IK solver also takes it
// as the shortest usable bone length, so changing it moves both limits.
constexpr float kWeightThreshold = 1e-4f;
// Compared with a squared length, so offsets up to 1e-5 units long are ignored.
constexpr float kOffsetThreshold = 1e-10f;
// Look-at limits are in radians, about 63 degrees of yaw and 34 of pitch to either side.
constexpr float kYawLimit = 1.1f;
constexpr float kPitchLimit = 0.6f;
// Keeps a chain just short of straight: two bones of length 1 reach at most 1.998.
constexpr float kReachFactor = 0.999f;
// Added to the difference of the bone lengths, so the reach, which is later a divisor, stays above
// zero even when both bones are equally long.
constexpr float kMinReachAddend = 0.001f;
// A squared length: a pole with less than this left across the chain's direction gives no usable
// bend side.
constexpr float kPoleDegeneracy = 1e-5f;
constexpr float kPoleAxisSwitch = 0.9f;
constexpr float kFullIkWeight = 0.9999f;

const glm::quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// glm matrices are column-major, so the fourth column holds the translation.
glm::vec3 position_of(const glm::mat4& m) { return glm::vec3(m[3]); }

// After the last occurrence of `separator`, or nothing when the name has none.
std::optional<std::string_view> after_last(std::string_view name, char separator) {
    // "rig:head" with ':' gives "head", and a trailing separator gives an empty view. The result
    // points into the caller's characters, so they must outlive it.
    const size_t at = name.rfind(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return name.substr(at + 1);
}

}  // namespace

// Equals translation * rotation * scale without the two matrix products: scaling the rotation's
// columns applies scale first, and the fourth column can be overwritten because the rotation
// leaves it at (0, 0, 0, 1).
glm::mat4 NodeTransform::matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

// Normalising the three columns removes scale before the conversion to a quaternion. An axis
// scaled to zero has no direction left, so the matching unit axis stands in for it.
glm::quat model::matrix_rotation(const glm::mat4& m) {
    const glm::vec3 fallback[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    glm::mat3 r;
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 axis = normalise(glm::vec3(m[c]));
        r[c] = glm::dot(axis, axis) > 0.0f ? axis : fallback[c];
    }
    return normalise(glm::quat_cast(r));
}

// Two passes, so a full match anywhere beats a suffix match at a lower index: "head" finds "Head"
// at node 9 before "rig:Head" at node 2. Within a pass the lowest index wins, and a blank name
// finds nothing.
std::optional<uint32_t> Model::find_node(std::string_view name) const {
    const std::string_view query = base::trim_unicode(name);
    if (query.empty()) return std::nullopt;
    for (uint32_t n = 0; n < nodes.size(); ++n)
        if (base::equals_ignore_ascii_case(nodes[n].name, query)) return n;
    const std::string lowered = base::to_lower_ascii(query);
    for (uint32_t n = 0; n < nodes.size(); ++n) {
        const std::string node = base::to_lower_ascii(nodes[n].name);
        // A node name without the separator yields an empty optional, which compares unequal to
        // the query.
        if (after_last(node, ':') == lowered || after_last(node, '_') == lowered) return n;
    }
    return std::nullopt;
}

Pose Model::rest_pose() const {
    Pose pose;
    pose.reserve(nodes.size());
    for (const ModelNode& node : nodes) pose.push_back(node.transform);
    return pose;
}

// Needs `order` to list parents before their children, since a child multiplies by the parent
// matrix already written in this pass. `out` grows when too small but is not shrunk, and nodes
// past the end of the pose get an identity local matrix.
void Model::pose_node_matrices(const Pose& pose, std::vector<glm::mat4>& out) const {
    if (out.size() < nodes.size()) out.resize(nodes.size(), glm::mat4(1.0f));
    for (uint32_t n : order) {
        const glm::mat4 local = n < pose.size() ? pose[n].matrix() : glm::mat4(1.0f);
        const auto parent = nodes[n].parent;
        out[n] = parent ? out[*parent] * local : local;
    }
}

std::vector<glm::mat4> Model::rest_node_matrices() const {
    std::vector<glm::mat4> out(nodes.size(), glm::mat4(1.0f));
    pose_node_matrices(rest_pose(), out);
    return out;
}

// Builds local transforms in a fixed sequence: the main clip, the cross-fade, the layers in list
// order, then the extra bone rotations. Each sampling starts from its own copy of the rest pose,
// so samples don't leak into one another.
Pose Model::sample_blended_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                                std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations) const {
    Pose pose = rest_pose();
    sample_clip(clip, time, pose);
    if (fade) {
        Pose from = rest_pose();
        sample_clip(fade->clip, fade->time, from);
        for (size_t n = 0; n < pose.size(); ++n) {
            // `blend` is the share of the current clip: at 0.25, a translation of 4 in the fading
            // clip and 8 in the current one gives 4 * 0.75 + 8 * 0.25 = 5.
            pose[n].rotation = model::slerp(from[n].rotation, pose[n].rotation, blend);
            pose[n].translation = from[n].translation * (1.0f - blend) + pose[n].translation * blend;
            pose[n].scale = from[n].scale * (1.0f - blend) + pose[n].scale * blend;
        }
    }
    for (const PoseLayer& layer : layers) {
        const float w = std::clamp(layer.weight, 0.0f, 1.0f);
        // Written as a negation so that a NaN weight, which passes through the clamp, is skipped
        // too.
        if (!(w > kWeightThreshold)) continue;
        std::vector<bool> in_set(nodes.size(), true);
        // The mask limits the layer to the named node and its descendants. No mask, or a name that
        // finds no node, leaves the whole skeleton in the set.
        if (const auto mask = layer.mask ? find_node(*layer.mask) : std::nullopt) {
            in_set.assign(nodes.size(), false);
            in_set[*mask] = true;
            // One pass reaches every depth because a parent's flag is settled before its children
            // are visited.
            for (uint32_t n : order)
                if (nodes[n].parent && in_set[*nodes[n].parent]) in_set[n] = true;
        }
        Pose sampled = rest_pose();
        sample_clip(layer.clip, layer.time, sampled);
        for (size_t n = 0; n < pose.size(); ++n) {
            if (!in_set[n]) continue;
            const NodeTransform& rest = nodes[n].transform;
            NodeTransform& p = pose[n];
            if (layer.additive) {
                // An additive layer contributes its difference from the rest pose: a rest scale of
                // 1 sampled as 1.2 adds 0.1 at weight 0.5.
                p.translation += (sampled[n].translation - rest.translation) * w;
                // The conjugate product is the turn from rest to sample in the bone's own frame;
                // slerp from identity takes the weighted part of it.
                p.rotation = model::normalise(
                    p.rotation * model::slerp(kIdentity, glm::conjugate(rest.rotation) * sampled[n].rotation, w));
                p.scale += (sampled[n].scale - rest.scale) * w;
            } else {
                p.rotation = model::slerp(p.rotation, sampled[n].rotation, w);
                p.translation = p.translation * (1.0f - w) + sampled[n].translation * w;
                p.scale = p.scale * (1.0f - w) + sampled[n].scale * w;
            }
        }
    }
    // Multiplying on the right turns the bone about its own axes, on top of the animation. Several
    // entries for one bone accumulate in list order.
    for (const BoneRotation& r : rotations)
        if (const auto bone = find_node(r.bone)) pose[*bone].rotation = model::normalise(pose[*bone].rotation * r.rotation);
    return pose;
}

// Applies offsets, then look-at, then IK to the sampled pose. The stages read positions and parent
// rotations from `world`, so a change to `pose` must be followed by recompute() before the next
// read.
SkeletonPose Model::skeleton_pose(uint32_t clip, float time, std::optional<CrossFade> fade, float blend,
                                  std::span<const PoseLayer> layers, std::span<const BoneRotation> rotations,
                                  std::span<const BoneOffset> offsets, const LookAtTarget& look_at,
                                  std::span<const IkChain> chains) const {
    Pose pose = sample_blended_pose(clip, time, fade, blend, layers, rotations);
    std::vector<glm::mat4> world(nodes.size(), glm::mat4(1.0f));
    auto recompute = [&] { pose_node_matrices(pose, world); };
    recompute();
    auto parent_rotation = [&](uint32_t node) {
        const auto parent = nodes[node].parent;
        return parent ? model::matrix_rotation(world[*parent]) : kIdentity;
    };
    // A rotation given in model space, applied under the node's current parent.
    auto rotate_in_model_space = [&](uint32_t node, glm::quat r) {
        // Conjugating by the parent rotation p makes the bone's model-space rotation r * (p *
        // local). It relies on `world` being current for the parent.
        const glm::quat p = parent_rotation(node);
        pose[node].rotation = model::normalise(glm::conjugate(p) * r * p * pose[node].rotation);
    };

    for (const BoneOffset& offset : offsets) {
        if (!(glm::dot(offset.offset, offset.offset) > kOffsetThreshold)) continue;
        const auto bone = find_node(offset.bone);
        if (!bone) continue;
        const auto parent = nodes[*bone].parent;
        // The offset is given in model space, so the parent's rotation and scale are undone: under
        // a parent scaled by 2, an offset of 1 adds 0.5 locally. Taking the 3x3 part leaves the
        // parent's position out.
        const glm::mat4 to_local = parent ? glm::inverse(world[*parent]) : glm::mat4(1.0f);
        pose[*bone].translation += glm::mat3(to_local) * offset.offset;
        recompute();
    }

    if (look_at.enabled && look_at.weight > kWeightThreshold) {
        if (const auto head = find_node("head")) {
            // A target exactly at the head gives the zero vector, and the look-at is skipped.
            const glm::vec3 d = model::normalise(look_at.target - position_of(world[*head]));
            if (model::is_direction(d)) {
                const float w = std::min(look_at.weight, 1.0f);
                // Yaw runs from +Z towards +X, so d = (0.707, 0, 0.707) gives 0.785. The weight
                // scales the clamped angle, so at weight 0.5 yaw ends at 0.55.
                const float yaw = std::clamp(std::atan2(d.x, d.z), -kYawLimit, kYawLimit) * w;
                // Negated because a positive turn about X tips +Z downwards, while a target above
                // must tip it up.
                const float pitch = std::clamp(-std::asin(std::clamp(d.y, -1.0f, 1.0f)), -kPitchLimit, kPitchLimit) * w;
                std::vector<std::pair<uint32_t, float>> bones{{*head, 1.0f}};
                // The shares add up to 1, and the neck goes first so that a head below it adds its
                // own part to the turn it inherits. If both names find the same node, that node
                // takes the full turn once.
                if (const auto neck = find_node("neck"); neck && *neck != *head) bones = {{*neck, 0.35f}, {*head, 0.65f}};
                for (const auto& [bone, share] : bones) {
                    const glm::quat q = glm::angleAxis(yaw * share, glm::vec3(0, 1, 0)) *
                                        glm::angleAxis(pitch * share, glm::vec3(1, 0, 0));
                    rotate_in_model_space(bone, q);
                    recompute();
                }
            }
        }
    }

    for (const IkChain& chain : chains) {
        const float w = std::clamp(chain.weight, 0.0f, 1.0f);
        if (!(w > kWeightThreshold)) continue;
        const auto upper = find_node(chain.upper), middle = find_node(chain.middle), end = find_node(chain.end);
        if (!upper || !middle || !end) continue;
        // Kept both to undo a chain that can't be solved and to blend from at partial weight.
        const glm::quat saved_upper = pose[*upper].rotation, saved_middle = pose[*middle].rotation;
        auto restore = [&] {
            pose[*upper].rotation = saved_upper;
            pose[*middle].rotation = saved_middle;
            recompute();
        };
        // The solve starts from the rest rotations of these two bones, so their animated bend does
        // not affect it. Their ancestors keep the animated pose.
        pose[*upper].rotation = nodes[*upper].transform.rotation;
        pose[*middle].rotation = nodes[*middle].transform.rotation;
        recompute();
        const glm::vec3 a = position_of(world[*upper]), b = position_of(world[*middle]), e = position_of(world[*end]);
        const float dist = glm::length(chain.target - a);
        const glm::vec3 dir = model::normalise(chain.target - a);
        const float u = glm::length(b - a), l = glm::length(e - b);
        // Bones of 1 and 0.6 can reach from 0.401 to 1.5984.
        const float max_reach = (u + l) * kReachFactor, min_reach = std::abs(u - l) + kMinReachAddend;
        // Bones too short, or a reach range that is empty or not a number: leave the chain.
        if (!(u >= kWeightThreshold) || !(l >= kWeightThreshold) || !model::is_direction(dir) ||
            !(min_reach <= max_reach)) {
            // The rest rotations are already in the pose, so leaving without this would drop the
            // animation of both bones.
            restore();
            continue;
        }
        const float reach = std::clamp(dist, min_reach, max_reach);
        // Law of cosines for the angle at the upper joint: u = l = reach = 1 gives 0.5, or 60
        // degrees. The clamp absorbs rounding past the ends.
        const float cos_a = std::clamp((reach * reach + u * u - l * l) / (2.0f * u * reach), -1.0f, 1.0f);
        const float sin_a = std::sqrt(std::max(1.0f - cos_a * cos_a, 0.0f));
        // Only the part of the pole across the chain's direction can choose the bend side. If
        // little is left, a cross product supplies one, switching from Y to X when the chain is
        // nearly vertical.
        glm::vec3 pole = chain.pole - glm::dot(chain.pole, dir) * dir;
        if (glm::dot(pole, pole) < kPoleDegeneracy)
            pole = glm::cross(dir, std::abs(dir.y) < kPoleAxisSwitch ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
        pole = model::normalise(pole);
        const glm::vec3 bend = model::normalise(dir * cos_a + pole * sin_a);
        // Dividing by u gives arc() the unit vector it needs; the length check above keeps u from
        // being zero.
        rotate_in_model_space(*upper, model::arc((b - a) / u, bend));
        recompute();
        const glm::vec3 b2 = position_of(world[*middle]), e2 = position_of(world[*end]);
        // Aims at the clamped reach along `dir` rather than at the target itself, which may be too
        // near or too far for the bones.
        const glm::vec3 lower = model::normalise(e2 - b2), goal = model::normalise(a + dir * reach - b2);
        if (model::is_direction(lower) && model::is_direction(goal)) rotate_in_model_space(*middle, model::arc(lower, goal));
        // Partial weight blends the two rotations, not the end position, so the end need not
        // travel in a straight line as the weight rises.
        if (w < kFullIkWeight) {
            pose[*upper].rotation = model::normalise(model::slerp(saved_upper, pose[*upper].rotation, w));
            pose[*middle].rotation = model::normalise(model::slerp(saved_middle, pose[*middle].rotation, w));
        }
        // Later chains start from this one's result.
        recompute();
    }

    SkeletonPose out;
    // Must come before `world` is moved into the result.
    if (skin) out.joint_matrices = joint_matrices(world);
    out.node_matrices = std::move(world);
    return out;
}

// The inverse bind matrix takes a vertex from model space into the joint's space, and the node
// matrix brings it back posed. A joint index out of range uses identity, so the entries after it
// keep their positions.
std::vector<glm::mat4> Model::joint_matrices(std::span<const glm::mat4> node_matrices) const {
    std::vector<glm::mat4> out;
    if (!skin) return out;
    const size_t count = std::min(skin->joints.size(), skin->inverse_bind.size());
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t joint = skin->joints[i];
        const glm::mat4 world = joint < node_matrices.size() ? node_matrices[joint] : glm::mat4(1.0f);
        out.push_back(world * skin->inverse_bind[i]);
    }
    return out;
}

// When several primitives share a node, the first one's weights are kept.
NodeMorphWeights Model::default_morph_weights() const {
    NodeMorphWeights map;
    for (const ModelPrimitive& p : primitives)
        if (!p.morph_targets.empty()) map.try_emplace(p.node, p.weights);
    return map;
}

NodeMorphWeights Model::node_morph_weights(uint32_t clip, float time, std::optional<CrossFade> fade,
                                           float blend) const {
    NodeMorphWeights map = default_morph_weights();
    sample_clip_weights(clip, time, map);
    if (fade) {
        NodeMorphWeights from = default_morph_weights();
        sample_clip_weights(fade->clip, fade->time, from);
        // Same direction as the pose blend: 0.2 fading out and 0.6 current give 0.4 at blend 0.5.
        // Weights that the fading side lacks stay as sampled.
        for (auto& [node, weights] : map) {
            const auto other = from.find(node);
            if (other == from.end()) continue;
            for (size_t k = 0; k < std::min(weights.size(), other->second.size()); ++k)
                weights[k] = other->second[k] + (weights[k] - other->second[k]) * blend;
        }
    }
    return map;
}

const engine::Collider& Model::collider() const {
    return collider_.get([this] { return build_collider(); });
}

engine::Collider Model::build_collider() const {
    const std::vector<glm::mat4> world = rest_node_matrices();
    std::vector<engine::Collider::Triangle> triangles;
    for (const ModelPrimitive& p : primitives) {
        // Skinned primitives ignore their node's matrix and use their vertex positions as stored.
        const glm::mat4 m = p.skinned || p.node >= world.size() ? glm::mat4(1.0f) : world[p.node];
        auto at = [&](uint32_t i) { return glm::vec3(m * glm::vec4(p.vertices[i].position, 1.0f)); };
        // The bound drops an incomplete last triangle: 7 indices give 2 triangles.
        for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
            const uint32_t a = p.indices[i], b = p.indices[i + 1], c = p.indices[i + 2];
            // One index out of range drops the whole triangle, which avoids reading past the
            // vertices.
            if (a >= p.vertices.size() || b >= p.vertices.size() || c >= p.vertices.size()) continue;
            triangles.push_back({at(a), at(b), at(c)});
        }
    }
    return engine::Collider::build(std::move(triangles));
}

}  // namespace render
