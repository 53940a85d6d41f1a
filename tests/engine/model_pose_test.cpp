/*
 * Checks how a model turns clips, layers and per-bone adjustments into node and joint matrices,
 * using one six-node skeleton built by hand. Most cases call skeleton_pose, often through
 * pose_with, which leaves out the clip so that only the look-at, the IK chains or the bone
 * rotations change the rest pose. Expected positions follow from bones of simple lengths, and a
 * step that should do nothing is compared for exact equality with a pose made without it. The last
 * cases cover the cached collider, and matrices written into storage the caller reuses.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <array>
#include <span>
#include <tuple>

#include "engine/core/model.h"

namespace render {
namespace {

// Positions in the node list of skeleton(), which has to keep this order; parents, clip channels
// and expectations all use them.
constexpr uint32_t kRoot = 0, kNeck = 1, kHead = 2, kUpper = 3, kLower = 4, kHand = 5;

// Makes a node whose rest transform is a translation relative to its parent, with rotation and
// scale left at their defaults.
engine::core::ModelNode node(std::optional<uint32_t> parent, glm::vec3 at, std::string name) {
    engine::core::ModelNode n{parent, {}, std::move(name)};
    n.transform.translation = at;
    return n;
}

// A root with a neck and head above it, and a straight arm of two unit bones along +X.
engine::core::Model skeleton() {
    engine::core::Model m;
    // In model space at rest the neck is at y = 1 and the head at y = 1.2; the upper, lower and
    // hand nodes are at x = 1, 2 and 3.
    m.nodes = {node(std::nullopt, {0, 0, 0}, "Armature_root"), node(kRoot, {0, 1, 0}, "neck"),
               node(kNeck, {0, 0.2f, 0}, "Rig:Head"), node(kRoot, {1, 0, 0}, "upper"),
               node(kUpper, {1, 0, 0}, "lower"), node(kLower, {1, 0, 0}, "hand")};
    // Parents have to come before their children, since a node's matrix is built from its
    // parent's. The list is written by hand because no loader fills it in here.
    m.order = {0, 3, 4, 5, 1, 2};
    // A channel with a single key at time 0 holds its value, so the tests can sample at any time.
    auto translate = [](uint32_t n, glm::vec3 to) {
        return engine::core::ClipChannel{{0}, engine::core::TranslationKeys{{to}}, n, false};
    };
    // Clips 0 and 1 put the upper bone at x = 5 and x = 7, so a blend can be read off one number.
    // Clip 2 repeats the rest values and as an additive layer should change nothing.
    m.clips = {{"a", {translate(kUpper, {5, 0, 0})}, 0},
               {"b", {translate(kUpper, {7, 0, 0})}, 0},
               {"rest", {translate(kUpper, {1, 0, 0}), engine::core::ClipChannel{{0}, engine::core::RotationKeys{{glm::quat(1, 0, 0, 0)}}, kHead, false}}, 0}};
    return m;
}

glm::vec3 position(const engine::core::SkeletonPose& p, uint32_t n) { return glm::vec3(p.node_matrices[n][3]); }

engine::core::SkeletonPose pose_with(const engine::core::Model& m, const engine::core::LookAtTarget& look, std::span<const engine::core::IkChain> chains,
                       std::span<const engine::core::BoneRotation> rotations = {}) {
    // Clip 99 does not exist, so the pose starts from the rest transforms.
    return m.skeleton_pose(99, 0, std::nullopt, 1, {}, rotations, {}, look, chains);
}

void expect_near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(ModelPose, FindNode) {
    const engine::core::Model m = skeleton();
    // The lookup trims blanks, ignores case, and finds "Rig:Head" and "Armature_root" by the part
    // after the separator.
    EXPECT_EQ(m.find_node(" Head\t"), kHead);
    EXPECT_EQ(m.find_node("NECK"), kNeck);
    EXPECT_EQ(m.find_node("root"), kRoot);
    EXPECT_EQ(m.find_node("   "), std::nullopt);
    EXPECT_EQ(m.find_node("tail"), std::nullopt);
}

TEST(ModelPose, RestMatricesAndMatrixRotation) {
    engine::core::Model m = skeleton();
    m.nodes[kUpper].transform.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 0, 1));
    m.nodes[kUpper].transform.scale = glm::vec3(2);
    const auto world = m.rest_node_matrices();
    // The quarter turn sends the arm from +X to +Y and the scale doubles both bones: from (1, 0,
    // 0) the lower node lands at y = 2 and the hand at y = 4.
    expect_near(glm::vec3(world[kHand][3]), {1, 4, 0});
    const glm::quat r = engine::core::model::matrix_rotation(world[kLower]);
    // The scale must be taken out before a rotation is read from the matrix. A quaternion and its
    // negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(r, m.nodes[kUpper].transform.rotation)), 1.0f, 1e-5f);
}

TEST(ModelPose, CrossFadeLayersAndBoneRotations) {
    const engine::core::Model m = skeleton();
    // The weight is the share of the main clip: at 1 only clip 0 counts (5), at 0 only the clip
    // being faded from (7), and at 0.5 the result is 6.
    EXPECT_EQ(m.sample_blended_pose(0, 0, engine::core::CrossFade{1, 0}, 1.0f, {}, {})[kUpper].translation.x, 5.0f);
    EXPECT_EQ(m.sample_blended_pose(0, 0, engine::core::CrossFade{1, 0}, 0.0f, {}, {})[kUpper].translation.x, 7.0f);
    EXPECT_EQ(m.sample_blended_pose(0, 0, engine::core::CrossFade{1, 0}, 0.5f, {}, {})[kUpper].translation.x, 6.0f);

    // A mask that names no node does not switch the layer off; it then applies to the whole
    // skeleton.
    const engine::core::PoseLayer unknown_mask{"tail", 1, 0, 1.0f, false};
    EXPECT_EQ(m.sample_blended_pose(0, 0, std::nullopt, 1, {&unknown_mask, 1}, {})[kUpper].translation.x, 7.0f);
    const engine::core::PoseLayer faint{std::nullopt, 1, 0, 0.00005f, false};
    // Blended in, this weight would give 5.0001; the exact 5 shows that so faint a layer is
    // skipped.
    EXPECT_EQ(m.sample_blended_pose(0, 0, std::nullopt, 1, {&faint, 1}, {})[kUpper].translation.x, 5.0f);
    const engine::core::PoseLayer masked{"neck", 1, 0, 1.0f, false};  // the arm is outside the mask
    EXPECT_EQ(m.sample_blended_pose(0, 0, std::nullopt, 1, {&masked, 1}, {})[kUpper].translation.x, 5.0f);
    const engine::core::PoseLayer additive_rest{std::nullopt, 2, 0, 1.0f, true};
    const engine::core::Pose plain = m.sample_blended_pose(0, 0, std::nullopt, 1, {}, {});
    const engine::core::Pose added = m.sample_blended_pose(0, 0, std::nullopt, 1, {&additive_rest, 1}, {});
    for (size_t n = 0; n < plain.size(); ++n) {
        EXPECT_EQ(added[n].translation, plain[n].translation);
        EXPECT_NEAR(std::abs(glm::dot(added[n].rotation, plain[n].rotation)), 1.0f, 1e-6f);
    }
    // A rotation for a bone the model lacks is ignored, and the rest of the pose is untouched.
    const engine::core::BoneRotation missing{"tail", glm::angleAxis(1.0f, glm::vec3(0, 1, 0))};
    const engine::core::Pose same = m.sample_blended_pose(0, 0, std::nullopt, 1, {}, {&missing, 1});
    for (size_t n = 0; n < plain.size(); ++n) EXPECT_EQ(same[n].rotation, plain[n].rotation);
}

TEST(ModelPose, BoneOffsetsAreInModelSpace) {
    engine::core::Model m = skeleton();
    // With the parent turned and scaled by 2, an offset added straight to the local translation
    // would end up rotated and twice as long. The expected result moves the bone by the offset
    // exactly as given.
    m.nodes[kRoot].transform.rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    m.nodes[kRoot].transform.scale = glm::vec3(2);
    const auto rest = m.rest_node_matrices();
    const engine::core::BoneOffset offset{"upper", {0, 0.5f, 0.25f}};
    const auto posed = m.skeleton_pose(99, 0, std::nullopt, 1, {}, {}, {&offset, 1}, {}, {});
    expect_near(position(posed, kUpper), glm::vec3(rest[kUpper][3]) + offset.offset);
}

TEST(ModelPose, LookAtTurnsNeckAndHeadWithinLimits) {
    const engine::core::Model m = skeleton();
    const auto rest = pose_with(m, {}, {});
    const glm::vec3 head = position(rest, kHead);
    // The target lies a quarter turn to the side, about 1.571 radians, and the yaw is held to 1.1.
    // The neck's share of that is 0.385, and the head's matrix includes the neck's turn, so it
    // shows the full 1.1.
    const auto side = pose_with(m, {true, head + glm::vec3(100, 0, 0), 1.0f}, {});
    const glm::vec3 forward = glm::mat3(side.node_matrices[kHead]) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(std::atan2(forward.x, forward.z), 1.1f, 1e-4f);
    const glm::vec3 neck_forward = glm::mat3(side.node_matrices[kNeck]) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(std::atan2(neck_forward.x, neck_forward.z), 0.35f * 1.1f, 1e-4f);
    // A turn within the limit is shared 0.35 to the neck and 0.65 to the head; without a neck
    // the head takes all of it.
    const auto one_radian = pose_with(m, {true, head + 100.0f * glm::vec3(std::sin(1.0f), 0, std::cos(1.0f)), 1.0f}, {});
    auto yaw_of = [](const glm::mat4& node) {
        const glm::vec3 f = glm::mat3(node) * glm::vec3(0, 0, 1);
        return std::atan2(f.x, f.z);
    };
    EXPECT_NEAR(yaw_of(one_radian.node_matrices[kNeck]), 0.35f, 1e-4f);
    EXPECT_NEAR(yaw_of(one_radian.node_matrices[kHead]), 1.0f, 1e-4f);
    engine::core::Model neckless = skeleton();
    // The new name keeps the lookup from finding a neck, while the node stays in the chain as the
    // head's parent.
    neckless.nodes[kNeck].name = "collar";
    const auto alone = pose_with(neckless, {true, head + 100.0f * glm::vec3(std::sin(1.0f), 0, std::cos(1.0f)), 1.0f}, {});
    EXPECT_NEAR(yaw_of(alone.node_matrices[kNeck]), 0.0f, 1e-6f);
    EXPECT_NEAR(yaw_of(alone.node_matrices[kHead]), 1.0f, 1e-4f);
    // The 1 along z gives the target a definite heading straight ahead, so only the pitch is
    // tested; about 1.56 radians upward is held to 0.6.
    const auto up = pose_with(m, {true, head + glm::vec3(0, 100, 1), 1.0f}, {});
    const glm::vec3 lifted = glm::mat3(up.node_matrices[kHead]) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(std::asin(lifted.y), 0.6f, 1e-4f);
    // A target at the head itself gives no direction, the second has next to no weight, and the
    // third is switched off. Each must leave the rest pose bit for bit.
    for (const engine::core::LookAtTarget& none : {engine::core::LookAtTarget{true, head, 1.0f}, engine::core::LookAtTarget{true, head + glm::vec3(5, 0, 0), 0.0001f},
                                     engine::core::LookAtTarget{false, head + glm::vec3(5, 0, 0), 1.0f}})
        EXPECT_EQ(pose_with(m, none, {}).node_matrices, rest.node_matrices);
}

TEST(ModelPose, TwoBoneIk) {
    const engine::core::Model m = skeleton();
    // Beyond reach: straightened to 0.999 of the chain's length toward the target.
    const engine::core::IkChain far{"upper", "lower", "hand", {1, -5, 0}, {0, 0, 1}, 1.0f};
    const auto stretched = pose_with(m, {}, {&far, 1});
    // The target is 5 below the upper bone and the arm is 2 long, so the hand stops at 0.999 * 2 =
    // 1.998 on the way there.
    expect_near(position(stretched, kHand), {1, -1.998f, 0}, 1e-3f);
    // The elbow still bends toward the pole, by acos(0.999) for two equal bones.
    const float bend = std::acos(0.999f);
    expect_near(position(stretched, kLower), {1, -std::cos(bend), std::sin(bend)}, 1e-4f);
    // A pole parallel to the target direction: the +X-based perpendicular for a vertical one.
    const engine::core::IkChain parallel{"upper", "lower", "hand", {1, -1, 0}, {0, -3, 0}, 1.0f};
    const auto bent = pose_with(m, {}, {&parallel, 1});
    // With the target at distance 1 and two unit bones the three points form an equilateral
    // triangle, so the elbow is half way down and 0.866 to the side.
    expect_near(position(bent, kLower), {1, -0.5f, 0.8660254f}, 1e-4f);
    expect_near(position(bent, kHand), {1, -1, 0}, 1e-4f);
    // A target at the upper bone gives back the animated rotations.
    const engine::core::BoneRotation animated{"upper", glm::angleAxis(0.4f, glm::vec3(0, 0, 1))};
    const engine::core::IkChain degenerate{"upper", "lower", "hand", {1, 0, 0}, {0, 0, 1}, 1.0f};
    EXPECT_EQ(pose_with(m, {}, {&degenerate, 1}, {&animated, 1}).node_matrices,
              pose_with(m, {}, {}, {&animated, 1}).node_matrices);
    // A weight that is not a number, and bones so short that the reach bounds cross, leave the
    // chain as animated.
    const engine::core::IkChain nan_weight{"upper", "lower", "hand", {1, -1, 0}, {0, 0, 1}, std::nanf("")};
    EXPECT_EQ(pose_with(m, {}, {&nan_weight, 1}, {&animated, 1}).node_matrices,
              pose_with(m, {}, {}, {&animated, 1}).node_matrices);
    engine::core::Model tiny = skeleton();
    tiny.nodes[kLower].transform.translation = {0.0002f, 0, 0};
    tiny.nodes[kHand].transform.translation = {0.0002f, 0, 0};
    const engine::core::IkChain crossed{"upper", "lower", "hand", {1, -1, 0}, {0, 0, 1}, 1.0f};
    EXPECT_EQ(pose_with(tiny, {}, {&crossed, 1}, {&animated, 1}).node_matrices,
              pose_with(tiny, {}, {}, {&animated, 1}).node_matrices);
    // Half weight lands between the animated and the solved pose.
    const engine::core::IkChain half{"upper", "lower", "hand", {1, -1, 0}, {0, 0, 1}, 0.5f};
    const glm::vec3 hand = position(pose_with(m, {}, {&half, 1}), kHand);
    // The hand is at (3, 0, 0) when animated and at (1, -1, 0) when fully solved, and must be
    // clearly away from both.
    EXPECT_GT(glm::length(hand - glm::vec3(3, 0, 0)), 0.1f);
    EXPECT_GT(glm::length(hand - glm::vec3(1, -1, 0)), 0.1f);
    const engine::core::IkChain full{"upper", "lower", "hand", {1, -1, 0}, {0, 0, 1}, 1.0f};
    const auto solved = m.skeleton_pose(99, 0, std::nullopt, 1, {}, {}, {}, {}, {&full, 1});
    const glm::quat upper = engine::core::model::matrix_rotation(solved.node_matrices[kUpper]);
    const glm::quat halfway = engine::core::model::matrix_rotation(pose_with(m, {}, {&half, 1}).node_matrices[kUpper]);
    // The root is not rotated and the arm starts without rotation, so the upper bone's world
    // rotation is just what the solver added, and half the weight means half the angle.
    EXPECT_NEAR(glm::angle(halfway), glm::angle(upper) / 2, 1e-4f);
}

// Weight 0.5 puts both the upper and the middle bone's local rotation halfway, along the
// sphere, between the animated one and the fully solved one.
TEST(ModelPose, HalfIkWeightSlerpsBothBonesHalfway) {
    const engine::core::Model m = skeleton();
    // Both bones start turned, about different axes, so halving the solved angle would not pass
    // for a real interpolation.
    const engine::core::BoneRotation animated[] = {{"upper", glm::angleAxis(0.7f, glm::vec3(0, 0, 1))},
                                                   {"lower", glm::angleAxis(-0.9f, glm::normalize(glm::vec3(1, 2, 0)))}};
    // Removing the parent's matrix leaves the local rotation, which is where the weight is
    // applied; in world space the lower bone would also carry the upper one's change.
    auto local = [](const engine::core::SkeletonPose& p, uint32_t node, uint32_t parent) {
        return engine::core::model::matrix_rotation(glm::inverse(p.node_matrices[parent]) * p.node_matrices[node]);
    };
    auto with_weight = [&](float w) {
        const engine::core::IkChain chain{"upper", "lower", "hand", {0.5f, -1.2f, 0.6f}, {0, 0, 1}, w};
        return pose_with(m, {}, {&chain, 1}, animated);
    };
    const engine::core::SkeletonPose half = with_weight(0.5f), solved = with_weight(1.0f);
    for (const auto& [node, parent, start] : {std::tuple{kUpper, kRoot, animated[0].rotation},
                                              std::tuple{kLower, kUpper, animated[1].rotation}}) {
        const glm::quat expected = glm::slerp(start, local(solved, node, parent), 0.5f);
        const glm::quat got = local(half, node, parent);
        EXPECT_NEAR(std::abs(glm::dot(got, expected)), 1.0f, 1e-5f) << node;
        // Not trivially so: the solve turned the bone well away from its animated rotation.
        EXPECT_LT(std::abs(glm::dot(start, local(solved, node, parent))), 0.99f) << node;
    }
}

TEST(ModelPose, JointMatricesAndMorphCrossFade) {
    engine::core::Model m = skeleton();
    EXPECT_TRUE(m.skeleton_pose(0, 0, std::nullopt, 1, {}, {}, {}, {}, {}).joint_matrices.empty());
    // Three joints but two inverse bind matrices, so two joint matrices come out. The inverse
    // binds are identities, which makes each equal to its node's matrix.
    m.skin = engine::core::ModelSkin{{kUpper, kLower, kHand}, {glm::mat4(1), glm::mat4(1)}};
    const auto posed = m.skeleton_pose(0, 0, std::nullopt, 1, {}, {}, {}, {}, {});
    ASSERT_EQ(posed.joint_matrices.size(), 2u);
    EXPECT_EQ(posed.joint_matrices[1], posed.node_matrices[kLower]);

    engine::core::ModelPrimitive p;
    p.node = kHead;
    p.morph_targets = {{"a", {}}};
    p.weights = {0.0f};
    m.primitives = {p};
    // skeleton() already has three clips, so these two are numbers 3 and 4.
    m.clips.push_back({"w0", {engine::core::ClipChannel{{0}, engine::core::WeightKeys{{1.0f}, 1}, kHead, false}}, 0});
    m.clips.push_back({"w1", {engine::core::ClipChannel{{0}, engine::core::WeightKeys{{0.5f}, 1}, kHead, false}}, 0});
    EXPECT_EQ(m.node_morph_weights(3, 0, std::nullopt, 1).at(kHead), std::vector<float>{1.0f});
    // Half of 1.0 and half of 0.5 make 0.75.
    EXPECT_FLOAT_EQ(m.node_morph_weights(3, 0, engine::core::CrossFade{4, 0}, 0.5f).at(kHead)[0], 0.75f);
}

TEST(ModelPose, ClipJointMatricesAreTheSkeletonPosesFirstJoints) {
    engine::core::Model m = skeleton();
    // The inverse binds differ in scale, so a matrix written for the wrong joint would not match.
    m.skin = engine::core::ModelSkin{{kUpper, kLower, kHand}, {glm::mat4(2.0f), glm::mat4(0.5f), glm::mat4(1.0f)}};
    const engine::core::SkeletonPose want = m.skeleton_pose(1, 0, std::nullopt, 1, {}, {}, {}, {}, {});
    std::vector<glm::mat4> nodes;
    std::array<glm::mat4, 3> row;
    row.fill(glm::mat4(9.0f));
    // The row has room for two of the three joints, and the third element, holding the filler 9,
    // must survive. The node matrices go into a vector that the call sizes itself.
    m.clip_joint_matrices(1, 0, nodes, std::span(row).first(2));
    EXPECT_EQ(nodes, want.node_matrices);
    EXPECT_EQ(row[0], want.joint_matrices[0]);
    EXPECT_EQ(row[1], want.joint_matrices[1]);
    EXPECT_EQ(row[2], glm::mat4(9.0f));  // past the row it was given
}

TEST(ModelPose, ColliderIsBuiltOnceFromTheRestPose) {
    engine::core::Model m;
    m.nodes = {node(std::nullopt, {0, 0, 5}, "")};
    m.order = {0};
    engine::core::ModelPrimitive placed;
    placed.vertices.resize(3);
    placed.vertices[1].position = {1, 0, 0};
    placed.vertices[2].position = {0, 1, 0};
    // The indices give one usable triangle, 0 1 2, for each of the two primitives.
    placed.indices = {0, 1, 2, 0, 1, 9, 0};  // a triangle past the vertex list, a trailing index
    engine::core::ModelPrimitive skinned = placed;
    skinned.skinned = true;
    m.primitives = {placed, skinned};
    EXPECT_FALSE(m.collider_built());
    const engine::core::Collider& first = m.collider();
    // The same address twice means that the second call returned the collider already built.
    EXPECT_EQ(&first, &m.collider());
    ASSERT_EQ(first.triangles().size(), 2u);
    std::vector<glm::vec3> corners;
    // Corner b is vertex 1 of each triangle, which tells the two primitives apart. Searching the
    // list avoids relying on the order in which the collider keeps its triangles.
    for (const auto& t : first.triangles()) corners.push_back(t.b);
    // The placed primitive moves with its node; the skinned one enters as it is.
    EXPECT_NE(std::find(corners.begin(), corners.end(), glm::vec3(1, 0, 5)), corners.end());
    EXPECT_NE(std::find(corners.begin(), corners.end(), glm::vec3(1, 0, 0)), corners.end());
    const engine::core::Model copy = m;
    // The collider of m exists by now, but a copy does not take it along and builds its own when
    // asked.
    EXPECT_FALSE(copy.collider_built());
}

TEST(ModelPose, UnreachableNodesKeepTheCallersMatrices) {
    engine::core::Model m = skeleton();
    // Cutting the order short leaves the three arm nodes out of the walk, although they are still
    // in the node list.
    m.order = {0, 1, 2};
    std::vector<glm::mat4> out(m.nodes.size(), glm::mat4(1.0f));
    m.pose_node_matrices(m.sample_blended_pose(0, 0, std::nullopt, 1, {}, {}), out);
    EXPECT_EQ(out[kHand], glm::mat4(1.0f));
    EXPECT_EQ(m.rest_node_matrices()[kUpper], glm::mat4(1.0f));
    // Also in a skeleton pose written over one of a model whose nodes are all reachable, with
    // and without a look-at.
    engine::core::SkeletonPose pose;
    for (const engine::core::LookAtTarget& look : {engine::core::LookAtTarget{}, engine::core::LookAtTarget{true, {3, 1, 2}, 1.0f}}) {
        // The first call fills the pose from the full skeleton, leaving a real matrix for the
        // hand; the second writes over the same storage. A node the second model cannot reach must
        // go back to the identity and not keep the matrix of the earlier model.
        skeleton().skeleton_pose(0, 0, std::nullopt, 1, {}, {}, {}, look, {}, pose);
        m.skeleton_pose(0, 0, std::nullopt, 1, {}, {}, {}, look, {}, pose);
        EXPECT_EQ(pose.node_matrices[kHand], glm::mat4(1.0f));
        EXPECT_NE(pose.node_matrices[kHead], glm::mat4(1.0f));
    }
}

}  // namespace
}  // namespace render
