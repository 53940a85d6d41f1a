/*
 * Computes a skeleton's pose step by step with plain loops, as the expected result for tests.
 * Local transforms start at rest, take the clip's keys, and are then changed by the cross-fade,
 * the layers and the bone rotations, in that order. Offsets, look-at and IK chains work on world
 * positions instead, so they read world matrices built from the local pose. Those matrices are
 * rebuilt in full after each change, because the next step would otherwise measure a stale
 * skeleton. The final matrices also give the skin's joint matrices.
 */
#include "reference_pose.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace render_test {
namespace {

using namespace engine::core;

const glm::quat kIdentity(1, 0, 0, 0);

// Gives length one, or zero when the reciprocal comes out infinite, zero or NaN, as for a zero
// vector. direction tells the two results apart.
glm::vec3 unit(glm::vec3 v) {
    const float inv = 1.0f / std::sqrt(glm::dot(v, v));
    return std::isfinite(inv) && inv > 0 ? v * inv : glm::vec3(0);
}

glm::quat unit(glm::quat q) {
    const float inv = 1.0f / std::sqrt(glm::dot(q, q));
    return std::isfinite(inv) && inv > 0 ? q * inv : glm::quat(0, 0, 0, 0);
}

bool direction(glm::vec3 v) { return glm::dot(v, v) > 0.5f; }

glm::quat slerp(glm::quat a, glm::quat b, float t) {
    float d = glm::dot(a, b);
    if (d < 0) {
        b = -b;
        d = -d;
    }
    if (d > 0.99999988f) return unit(a * (1 - t) + b * t);
    // The linear form above has taken every d close to or above 1, so acos is defined and s is not
    // zero. For d = 0.5 and t = 0.5 both weights are sin 30 / sin 60 = 0.577, which gives length
    // one.
    const double angle = std::acos(double(d)), s = std::sin(angle);
    const float wa = float(std::sin((1 - t) * angle) / s), wb = float(std::sin(t * angle) / s);
    return glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb);
}

// Expects unit vectors. Normalising (1 + d, cross) gives the half angle without trigonometry: x to
// y is (1, 0, 0, 1), a quarter turn about z. For opposite vectors that sum vanishes, so a half
// turn about some perpendicular axis is used.
glm::quat arc(glm::vec3 a, glm::vec3 b) {
    const float d = glm::dot(a, b);
    if (d > 0.99999976f) return kIdentity;
    if (d < -0.99999976f) {
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 1, 0), a);
        axis = unit(axis);
        return glm::quat(0, axis.x, axis.y, axis.z);
    }
    const glm::vec3 c = glm::cross(a, b);
    return unit(glm::quat(1 + d, c.x, c.y, c.z));
}

Pose rest(const Model& m) {
    Pose pose;
    for (const ModelNode& n : m.nodes) pose.push_back(n.transform);
    return pose;
}

// Writes only what the clip has channels for, so the caller must fill the pose first, here with
// rest. An unknown clip leaves it unchanged.
void sample(const Model& m, uint32_t clip, float time, Pose& pose) {
    if (clip >= m.clips.size()) return;
    for (const ClipChannel& ch : m.clips[clip].channels) {
        if (ch.node >= pose.size() || ch.times.empty()) continue;
        const std::vector<float>& t = ch.times;
        size_t i = 0, j = 0;
        float f = 0;
        if (std::isnan(time) || time <= t.front()) i = j = 0;
        else if (time >= t.back()) i = j = t.size() - 1;
        else {
            // For times {0, 0.5, 1} and time 0.6 this gives j = 2, i = 1 and f = 0.2.
            j = std::clamp<size_t>(size_t(std::upper_bound(t.begin(), t.end(), time) - t.begin()), 1, t.size() - 1);
            i = j - 1;
            f = t[j] > t[i] ? (time - t[i]) / (t[j] - t[i]) : 0;
        }
        if (ch.step) f = 0;
        NodeTransform& out = pose[ch.node];
        if (const auto* tr = std::get_if<TranslationKeys>(&ch.values); tr && j < tr->values.size())
            out.translation = tr->values[i] * (1 - f) + tr->values[j] * f;
        else if (const auto* sc = std::get_if<ScaleKeys>(&ch.values); sc && j < sc->values.size())
            out.scale = sc->values[i] * (1 - f) + sc->values[j] * f;
        else if (const auto* r = std::get_if<RotationKeys>(&ch.values); r && j < r->values.size())
            out.rotation = unit(slerp(r->values[i], r->values[j], f));
    }
}

// m.order must list parents before children, because each node reads its parent's finished matrix.
std::vector<glm::mat4> matrices(const Model& m, const Pose& pose) {
    std::vector<glm::mat4> world(m.nodes.size(), glm::mat4(1));
    for (uint32_t n : m.order) {
        const glm::mat4 local = pose[n].matrix();
        world[n] = m.nodes[n].parent ? world[*m.nodes[n].parent] * local : local;
    }
    return world;
}

}  // namespace

SkeletonPose reference_skeleton_pose(const Model& m, uint32_t clip, float time, std::optional<CrossFade> fade,
                                     float blend, std::span<const PoseLayer> layers,
                                     std::span<const BoneRotation> rotations, std::span<const BoneOffset> offsets,
                                     const LookAtTarget& look_at, std::span<const IkChain> chains) {
    Pose pose = rest(m);
    sample(m, clip, time, pose);
    if (fade) {
        Pose from = rest(m);
        sample(m, fade->clip, fade->time, from);
        for (size_t n = 0; n < pose.size(); ++n) {
            pose[n].rotation = slerp(from[n].rotation, pose[n].rotation, blend);
            pose[n].translation = glm::mix(from[n].translation, pose[n].translation, blend);
            pose[n].scale = glm::mix(from[n].scale, pose[n].scale, blend);
        }
    }
    for (const PoseLayer& layer : layers) {
        const float w = std::clamp(layer.weight, 0.0f, 1.0f);
        if (!(w > 1e-4f)) continue;
        std::vector<bool> in(m.nodes.size(), true);
        if (const auto mask = layer.mask ? m.find_node(*layer.mask) : std::nullopt) {
            in.assign(m.nodes.size(), false);
            in[*mask] = true;
            // Parents come first in m.order, so one pass marks the whole subtree. Without a mask,
            // or with a name that is not found, the layer applies to all nodes.
            for (uint32_t n : m.order)
                if (m.nodes[n].parent && in[*m.nodes[n].parent]) in[n] = true;
        }
        Pose s = rest(m);
        sample(m, layer.clip, layer.time, s);
        for (size_t n = 0; n < pose.size(); ++n) {
            if (!in[n]) continue;
            const NodeTransform& r = m.nodes[n].transform;
            if (layer.additive) {
                pose[n].translation += (s[n].translation - r.translation) * w;
                // The change from rest is taken in the bone's own frame, scaled by w and added on
                // top: rest 10 degrees, sample 30 and w 0.5 add 10 degrees about the same axis.
                pose[n].rotation = unit(pose[n].rotation * slerp(kIdentity, glm::conjugate(r.rotation) * s[n].rotation, w));
                pose[n].scale += (s[n].scale - r.scale) * w;
            } else {
                pose[n].rotation = slerp(pose[n].rotation, s[n].rotation, w);
                pose[n].translation = glm::mix(pose[n].translation, s[n].translation, w);
                pose[n].scale = glm::mix(pose[n].scale, s[n].scale, w);
            }
        }
    }
    for (const BoneRotation& r : rotations)
        if (const auto bone = m.find_node(r.bone)) pose[*bone].rotation = unit(pose[*bone].rotation * r.rotation);

    std::vector<glm::mat4> world = matrices(m, pose);
    // Applies a world-space turn q to a local rotation. World rotation is p * local, so conj(p) *
    // q * p * local makes it q * p * local. It reads the parent's matrix from world but does not
    // refresh it, so callers must rebuild world afterwards.
    auto turn = [&](uint32_t node, glm::quat q) {
        const auto parent = m.nodes[node].parent;
        const glm::quat p = parent ? model::matrix_rotation(world[*parent]) : kIdentity;
        pose[node].rotation = unit(glm::conjugate(p) * q * p * pose[node].rotation);
    };
    auto at = [&](uint32_t node) { return glm::vec3(world[node][3]); };

    for (const BoneOffset& o : offsets) {
        const auto bone = m.find_node(o.bone);
        if (!(glm::dot(o.offset, o.offset) > 1e-10f) || !bone) continue;
        const auto parent = m.nodes[*bone].parent;
        // The inverse undoes the parent's scale as well as its rotation: under a parent scaled by
        // 2, an offset of 0.2 becomes 0.1 locally and moves the bone by 0.2.
        pose[*bone].translation += glm::mat3(parent ? glm::inverse(world[*parent]) : glm::mat4(1)) * o.offset;
        world = matrices(m, pose);
    }
    if (look_at.enabled && look_at.weight > 1e-4f)
        if (const auto head = m.find_node("head")) {
            const glm::vec3 d = unit(look_at.target - at(*head));
            if (direction(d)) {
                const float w = std::min(look_at.weight, 1.0f);
                // Limits come before the weight: a target along +x gives 1.571, cut to 1.1, then
                // 0.55 at weight 0.5. Pitch is negated because a positive turn about x tips +z
                // downwards.
                const float yaw = std::clamp(std::atan2(d.x, d.z), -1.1f, 1.1f) * w;
                const float pitch = std::clamp(-std::asin(std::clamp(d.y, -1.0f, 1.0f)), -0.6f, 0.6f) * w;
                std::vector<std::pair<uint32_t, float>> turns{{*head, 1.0f}};
                // The shares add up to one because a head below the neck inherits the neck's part.
                // If both names reach the same node, it is turned once by the full amount.
                if (const auto neck = m.find_node("neck"); neck && *neck != *head) turns = {{*neck, 0.35f}, {*head, 0.65f}};
                for (const auto& [bone, share] : turns) {
                    turn(bone, glm::angleAxis(yaw * share, glm::vec3(0, 1, 0)) *
                                   glm::angleAxis(pitch * share, glm::vec3(1, 0, 0)));
                    world = matrices(m, pose);
                }
            }
        }
    for (const IkChain& c : chains) {
        const float w = std::clamp(c.weight, 0.0f, 1.0f);
        const auto upper = m.find_node(c.upper), middle = m.find_node(c.middle), end = m.find_node(c.end);
        if (!(w > 1e-4f) || !upper || !middle || !end) continue;
        const glm::quat saved_upper = pose[*upper].rotation, saved_middle = pose[*middle].rotation;
        // Solving starts from the rest rotations, so the bend does not depend on the animation;
        // the saved ones come back through the weight or when the chain is given up.
        pose[*upper].rotation = m.nodes[*upper].transform.rotation;
        pose[*middle].rotation = m.nodes[*middle].transform.rotation;
        world = matrices(m, pose);
        const glm::vec3 a = at(*upper), b = at(*middle), e = at(*end);
        const float dist = glm::length(c.target - a), u = glm::length(b - a), l = glm::length(e - b);
        const glm::vec3 dir = unit(c.target - a);
        // Keeps the triangle solvable and slightly bent: bones of 0.3 and 0.2 reach from 0.101 to
        // 0.4995. With one very short bone lo can exceed hi, and the chain is skipped.
        const float lo = std::abs(u - l) + 0.001f, hi = (u + l) * 0.999f;
        if (!(u >= 1e-4f) || !(l >= 1e-4f) || !direction(dir) || !(lo <= hi)) {
            pose[*upper].rotation = saved_upper;
            pose[*middle].rotation = saved_middle;
            world = matrices(m, pose);
            continue;
        }
        const float reach = std::clamp(dist, lo, hi);
        // Law of cosines for the angle at the upper joint: bones of 0.3 and a reach of 0.3 give
        // 0.5, or 60 degrees.
        const float cos_a = std::clamp((reach * reach + u * u - l * l) / (2 * u * reach), -1.0f, 1.0f);
        const float sin_a = std::sqrt(std::max(1 - cos_a * cos_a, 0.0f));
        glm::vec3 p = c.pole - glm::dot(c.pole, dir) * dir;
        if (glm::dot(p, p) < 1e-5f) p = glm::cross(dir, std::abs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
        p = unit(p);
        turn(*upper, arc((b - a) / u, unit(dir * cos_a + p * sin_a)));
        world = matrices(m, pose);
        // Aims at the clamped point rather than the target, which may be out of reach. The
        // positions must come from the world rebuilt after the upper turn.
        const glm::vec3 lower = unit(at(*end) - at(*middle)), goal = unit(a + dir * reach - at(*middle));
        if (direction(lower) && direction(goal)) turn(*middle, arc(lower, goal));
        if (w < 0.9999f) {
            pose[*upper].rotation = unit(slerp(saved_upper, pose[*upper].rotation, w));
            pose[*middle].rotation = unit(slerp(saved_middle, pose[*middle].rotation, w));
        }
        world = matrices(m, pose);
    }
    SkeletonPose out;
    if (m.skin)
        for (size_t i = 0; i < std::min(m.skin->joints.size(), m.skin->inverse_bind.size()); ++i) {
            const uint32_t j = m.skin->joints[i];
            out.joint_matrices.push_back((j < world.size() ? world[j] : glm::mat4(1)) * m.skin->inverse_bind[i]);
        }
    out.node_matrices = std::move(world);
    return out;
}

}  // namespace render_test
