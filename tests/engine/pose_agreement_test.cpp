// The renderer's posing against the plain reference on random skeletons and random inputs:
// clips with even and uneven keys, cross-fades, masked and additive layers, bone rotations and
// offsets, look-at and IK chains. They must agree within float rounding.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "engine/core/model.h"
#include "engine/core/model_math.h"
#include "reference_pose.h"

namespace render {
namespace {

using render_test::reference_skeleton_pose;

// All draws share one engine, so adding, dropping or reordering a draw changes the bodies and
// inputs that follow it, even with the same seed.
struct Random {
    std::mt19937 engine;
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    glm::vec3 vec(float r) { return {uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }
    glm::quat turn(float max_angle) {
        // The small push along z keeps an all-zero draw from being normalised, which would divide
        // by zero.
        const glm::vec3 axis = glm::normalize(vec(1) + glm::vec3(0, 0, 1e-3f));
        return glm::angleAxis(uniform(-max_angle, max_angle), axis);
    }
    size_t index(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
};

// A body of `count` nodes under a spine, with the names posing looks for: neck and head,
// both arms as two-bone chains, and "Rig:Spine", which the query Spine reaches. Parents come
// before children but the order is breadth first, so subtrees are not contiguous.
engine::core::Model random_body(Random& r, size_t count) {
    static const char* named[] = {"Rig:Spine", "neck", "head", "LeftArm", "LeftForeArm", "LeftHand",
                                  "RightArm", "RightForeArm", "RightHand"};
    engine::core::Model m;
    // Parents have smaller indices than their children, as r.index(n) stops at n - 1, so there are
    // no cycles and node 0 is the only root. Fewer than ten nodes would leave out some named
    // bones.
    for (size_t n = 0; n < count; ++n) {
        engine::core::ModelNode node;
        node.name = n == 0 ? "root" : n <= 9 ? named[n - 1] : "bone_" + std::to_string(n);
        // 1 spine, 2 neck, 3 head under it; arms 4-6 and 7-9 as chains off the spine.
        if (n == 1) node.parent = 0;
        else if (n == 2 || n == 4 || n == 7) node.parent = 1;
        else if (n == 3 || n == 5 || n == 6 || n == 8 || n == 9) node.parent = uint32_t(n - 1);
        else if (n > 9) node.parent = uint32_t(r.index(n));
        node.transform.translation = r.vec(0.4f) + glm::vec3(0, 0.3f, 0);
        node.transform.rotation = r.turn(0.5f);
        node.transform.scale = glm::vec3(r.uniform(0.8f, 1.2f));
        m.nodes.push_back(node);
    }
    // Breadth first from the root.
    m.order = {0};
    // The list grows while it is walked: nodes appended here have their own children looked up
    // later. The root has no parent, so it never matches and is not added twice.
    for (size_t k = 0; k < m.order.size(); ++k)
        for (uint32_t n = 0; n < count; ++n)
            if (m.nodes[n].parent == m.order[k]) m.order.push_back(n);
    engine::core::ModelSkin skin;
    for (uint32_t n = 0; n < count; ++n) {
        skin.joints.push_back(n);
        // A random rigid matrix, not the inverse of the rest pose. Agreement only needs both sides
        // to be given the same one.
        skin.inverse_bind.push_back(glm::mat4_cast(r.turn(1.0f)) * glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0),
                                                                                glm::vec4(0, 0, 1, 0),
                                                                                glm::vec4(r.vec(1), 1)));
    }
    m.skin = skin;
    for (int c = 0; c < 3; ++c) {
        engine::core::AnimationClip clip{"clip" + std::to_string(c), {}, 1.0f};
        for (uint32_t n = 0; n < count; ++n) {
            std::vector<float> times;
            // From 2 to 31 keys; a single key would make keys - 1 zero in the division below. With
            // 5 keys the second lies at 0.25 in clips 0 and 2, but at 0.25^2.5 = 0.03125 in clip
            // 1.
            const int keys = 2 + int(r.index(30));
            // Clip 1 has uneven keys, which the even-spacing guess misses.
            for (int k = 0; k < keys; ++k)
                times.push_back(c == 1 ? std::pow(float(k) / float(keys - 1), 2.5f) : float(k) / float(keys - 1));
            std::vector<glm::quat> rotations;
            glm::quat q = m.nodes[n].transform.rotation;
            // Each key turns on from the one before, not from the rest rotation. Clip 2 turns by
            // up to 2.5 radians between keys, where a straight blend is far from the arc.
            for (int k = 0; k < keys; ++k) rotations.push_back(q = glm::normalize(q * r.turn(c == 2 ? 2.5f : 0.4f)));
            clip.channels.push_back({times, engine::core::RotationKeys{rotations}, n, c == 2 && n % 7 == 0});
            if (n % 3 == 0) {
                std::vector<glm::vec3> moves, scales;
                for (int k = 0; k < keys; ++k) {
                    moves.push_back(m.nodes[n].transform.translation + r.vec(0.05f));
                    scales.push_back(glm::vec3(r.uniform(0.9f, 1.1f)));
                }
                clip.channels.push_back({times, engine::core::TranslationKeys{moves}, n, false});
                clip.channels.push_back({times, engine::core::ScaleKeys{scales}, n, false});
            }
        }
        m.clips.push_back(std::move(clip));
    }
    return m;
}

// Differences are absolute for entries up to 1 and relative above: 100.01 against 100 counts as
// 0.0001, as does 0.0101 against 0.01. Lists of different length give infinity, which fails any
// finite limit.
float largest_difference(const std::vector<glm::mat4>& a, const std::vector<glm::mat4>& b) {
    if (a.size() != b.size()) return INFINITY;
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) {
                const float scale = std::max(1.0f, std::abs(b[i][c][k]));
                worst = std::max(worst, std::abs(a[i][c][k] - b[i][c][k]) / scale);
            }
    return worst;
}

TEST(PoseAgreement, RandomPosesAgreeWithThePlainReference) {
    Random r{std::mt19937(27)};
    for (int round = 0; round < 200; ++round) {
        const engine::core::Model m = random_body(r, 12 + r.index(60));
        const uint32_t clip = uint32_t(r.index(3));
        // Reaches a tenth past both ends of the clip, where the first or last key must hold.
        const float time = r.uniform(-0.1f, 1.1f);
        std::optional<engine::core::CrossFade> fade;
        // The switches cycle with periods of 2, 3, 4 and 5, so their pattern repeats after 60
        // rounds.
        if (round % 2) fade = engine::core::CrossFade{uint32_t(r.index(3)), r.uniform(0, 1)};
        std::vector<engine::core::PoseLayer> layers;
        if (round % 3 == 0) layers.push_back({std::nullopt, uint32_t(r.index(3)), r.uniform(0, 1), r.uniform(0, 1), false});
        if (round % 4 == 0) layers.push_back({"spine", uint32_t(r.index(3)), r.uniform(0, 1), r.uniform(0, 1.5f), true});
        std::vector<engine::core::BoneRotation> rotations;
        std::vector<engine::core::BoneOffset> offsets;
        if (round % 5 < 3) {
            // The unknown name has to be skipped without upsetting the other entries. The root
            // offset below covers a node without a parent.
            rotations = {{"LeftForeArm", r.turn(1)}, {"Spine", r.turn(0.5f)}, {"no such bone", r.turn(1)}};
            offsets = {{"root", r.vec(0.2f)}, {"RightArm", r.vec(0.1f)}};
        }
        engine::core::LookAtTarget look;
        if (round % 3 != 2) look = {true, r.vec(3), r.uniform(0, 1.2f)};
        std::vector<engine::core::IkChain> chains;
        if (round % 4 != 3) {
            chains.push_back({"LeftArm", "LeftForeArm", "LeftHand", r.vec(1.5f), {0, -1, -0.45f}, r.uniform(0, 1.2f)});
            chains.push_back({"RightArm", "RightForeArm", "RightHand", r.vec(3), r.vec(1), 1.0f});
        }
        const float blend = r.uniform(0, 1);
        const engine::core::SkeletonPose expected =
            reference_skeleton_pose(m, clip, time, fade, blend, layers, rotations, offsets, look, chains);
        engine::core::SkeletonPose actual;
        // Twice into one result: what a call leaves behind must not change the next.
        for (int again = 0; again < 2; ++again)
            m.skeleton_pose(clip, time, fade, blend, layers, rotations, offsets, look, chains, actual);
        EXPECT_LT(largest_difference(actual.node_matrices, expected.node_matrices), 2e-4f) << "round " << round;
        EXPECT_LT(largest_difference(actual.joint_matrices, expected.joint_matrices), 2e-4f) << "round " << round;
        // The form that returns its result must match the one that fills an argument exactly, so
        // there is no tolerance here.
        const engine::core::SkeletonPose returned = m.skeleton_pose(clip, time, fade, blend, layers, rotations, offsets, look, chains);
        EXPECT_EQ(returned.node_matrices, actual.node_matrices);
        EXPECT_EQ(returned.joint_matrices, actual.joint_matrices);
    }
}

TEST(PoseAgreement, KeySearchMatchesABinarySearchOnEvenUnevenAndRepeatedKeys) {
    // The third list repeats one key time three times, and the last has two keys only 1e-30 apart.
    const std::vector<std::vector<float>> key_lists = {
        {0, 0.1f, 0.2f, 0.3f, 0.4f}, {0, 0.01f, 0.02f, 0.5f, 0.9f, 1}, {0, 0.5f, 0.5f, 0.5f, 1}, {2, 3}, {0, 1e-30f, 1}};
    for (const auto& times : key_lists)
        for (float x = times.front() - 0.05f; x <= times.back() + 0.05f; x += 0.0037f) {
            const engine::core::Keyframes k = engine::core::model::find_keyframes(times, x);
            if (x <= times.front() || x >= times.back()) continue;
            // upper_bound finds the first key strictly after x, so equal keys are passed over
            // together: in {0, 0.5, 0.5, 0.5, 1}, 0.6 gives the pair 3 and 4, while 0.4 gives 0
            // and 1.
            const size_t j = std::clamp<size_t>(
                size_t(std::upper_bound(times.begin(), times.end(), x) - times.begin()), 1, times.size() - 1);
            EXPECT_EQ(k.second, j) << x;
            EXPECT_EQ(k.first, j - 1) << x;
        }
    // Keys out of order still give two valid neighbouring keys.
    const std::vector<float> shuffled = {0, 0.8f, 0.2f, 0.6f, 1};
    // No particular pair is expected, since a search has no single right answer on unsorted keys;
    // only adjacent keys within bounds are required.
    for (float x = 0.01f; x < 1; x += 0.01f) {
        const engine::core::Keyframes k = engine::core::model::find_keyframes(shuffled, x);
        EXPECT_EQ(k.second, k.first + 1);
        EXPECT_LT(k.second, shuffled.size());
    }
}

TEST(PoseAgreement, InterpolationStaysOnTheExactArc) {
    // The series used for near rotations against the exact formula, across its whole range.
    for (float angle : {1e-3f, 0.01f, 0.1f, 0.3f, 0.45f, 0.9f, 2.0f, 3.0f})
        for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f}) {
            const glm::quat a = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 2, 3)));
            // The turn is about an axis in a's own frame, so the exact point at t is a turned by
            // angle * t about that axis: angle 2 and t 0.25 give half a radian. Angles below pi
            // keep this the shorter way round.
            const glm::quat b = a * glm::angleAxis(angle, glm::normalize(glm::vec3(-2, 1, 0.5f)));
            const glm::quat expected = a * glm::angleAxis(angle * t, glm::normalize(glm::vec3(-2, 1, 0.5f)));
            const glm::quat got = engine::core::model::slerp(a, b, t);
            // q and -q are the same rotation, so the sign of the dot product is ignored.
            EXPECT_NEAR(std::abs(glm::dot(got, expected)), 1.0f, 2e-7f) << angle << " " << t;
            EXPECT_NEAR(glm::length(got), 1.0f, 3e-7f) << angle << " " << t;
        }
}

TEST(PoseAgreement, BatchedInterpolationMatchesOneAtATime) {
    // Pairs of every kind in every lane: equal, nearly equal (the linear form), near (the
    // series) and far apart (the wide arc), with weights inside and outside [0, 1].
    Random r{std::mt19937(5)};
    std::vector<glm::quat> from, to;
    std::vector<float> weights;
    // 203 leaves a remainder of 3 for lanes of 4 or 8, so leftover pairs are covered too. The
    // cycle of 5 shares no factor with those widths, which moves each kind of pair through all the
    // lanes.
    for (int i = 0; i < 203; ++i) {
        const glm::quat a = r.turn(3);
        const float apart[] = {0.0f, 2e-4f, 0.05f, 0.8f, 2.9f};
        from.push_back(a);
        to.push_back(glm::normalize(a * r.turn(apart[i % 5])));
        weights.push_back(i % 7 == 0 ? r.uniform(-0.5f, 1.5f) : r.uniform(0, 1));
    }
    for (const bool normalised : {false, true}) {
        std::vector<glm::quat> out = to;
        std::vector<engine::core::model::RotationJob> jobs;
        // Each job writes over its own second rotation, so the inputs must be read before the
        // result is stored. The jobs hold raw pointers into from and out, which must not grow
        // until interpolate returns.
        for (size_t i = 0; i < from.size(); ++i) jobs.push_back({&from[i].x, &out[i].x, weights[i], &out[i].x});
        engine::core::model::interpolate(jobs, normalised);
        for (size_t i = 0; i < from.size(); ++i) {
            const glm::quat one = engine::core::model::slerp(from[i], to[i], weights[i]);
            // Within rounding of normalising twice (the linear form is normalised already).
            const glm::quat apart = out[i] - engine::core::model::normalise(one);
            if (normalised) EXPECT_LT(glm::length(apart), 4e-7f) << i;
            else EXPECT_EQ(out[i], one) << i;
        }
    }
}

}  // namespace
}  // namespace render
