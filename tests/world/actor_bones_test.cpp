// Bone overrides, bone queries, IK chains, reaching and looking from scripts: a fixture mod's
// own tests for what a script can see, and scripts lent a World for the stored lists and the
// weights the frame step eases.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "actor_models.h"
#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "engine/world/world.h"
#include "engine/core/model.h"
#include "mod_tests.h"
#include "script_host.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;

namespace {

// Spine sits at (0, 1, 1) in model space; the arm hangs from it, the head on the neck.
const std::vector<actor_test::Bone> kRig = {
    {"Hips", -1, {0, 1, 0}},          {"Rig:Spine", 0, {0, 0, 1}},   {"LeftArm", 1, {0, 0, 1}},
    {"LeftForeArm", 2, {0, -0.3f, 0}}, {"LeftHand", 3, {0, -0.3f, 0}}, {"neck", 1, {0, 0.2f, 0}},
    {"head", 5, {0, 0.1f, 0}},
};

// Three models on one skeleton that differ in their clips. `statue` has none, so its pose moves by
// overrides alone and its weights don't ease; `rig` eases weights while the arm stays put;
// `dancer` moves the arm as well.
struct RiggedMod {
    TempFolder folder;
    World world;
    RiggedMod() {
        fs::create_directories(folder / "rigs");
        // A clip on the head alone, so that the weights ease while the bones above stay put.
        actor_test::write_rig(folder / "rigs", "rig.glb", kRig, {actor_test::turning("Idle", 1, 6)});
        actor_test::write_rig(folder / "rigs", "statue.glb", kRig, {});
        // Joint 0 is the hips, the root of the rig, so this clip carries every other joint along.
        actor_test::write_rig(folder / "rigs", "dancer.glb", kRig, {actor_test::turning("Spin", 1, 0)});
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
        world.folders.running_mod = folder / "rigs";
    }
    // Wraps the body in `f`, so callers pass statements only. The World lasts from call to call,
    // and a later script reaches earlier actors through `actors()`.
    std::expected<rune::Value, std::string> run(const std::string& body) {
        ScriptHost host("pub fn f() { " + body + " }");
        return host.call(world, "f");
    }
    // The actor itself and not a copy: tests keep the reference over later `run` calls and read
    // what those scripts changed. Indices follow the order of spawning, and `at` throws past the
    // end.
    Actor& actor(size_t i) { return **write_object<Actor>(world.actors.at(i).value); }
};

// Frames of 1/60 s through the actor's own clip step.
void step(Actor& actor, int frames) {
    for (int i = 0; i < frames; ++i) actor.advance_clips(1.0 / 60.0);
}

}  // namespace

TEST(ActorBones, AFixtureModsBoneTestsPass) {
    RiggedMod mod;
    // For the placed statue, Spine's (0, 1, 1) is scaled by 2 to (0, 2, 2), turned by a yaw of 90
    // degrees, which takes +z to +x, to (2, 2, 0), and moved by x = 1 to (3, 2, 0). `bone_pos`
    // finds "Rig:Spine" without its prefix, in another case or with spaces around it, but blank
    // names find nothing. "Spine" and "Rig:Spine" are separate overrides acting on one joint:
    // their turns of 45 degrees add up to 90 and swing LeftArm from (0, 1, 2) to (1, 1, 1).
    mod.folder.write("rigs/mod.rn", R"(
fn near(p, x, y, z) {
    match p {
        Some((a, b, c)) => (a - x).abs() < 0.0001 && (b - y).abs() < 0.0001 && (c - z).abs() < 0.0001,
        None => false,
    }
}

#[test]
fn bones_lists_the_joints_by_their_full_names() {
    let a = spawn("rig");
    assert_eq!(a.bones(), ["Hips", "Rig:Spine", "LeftArm", "LeftForeArm", "LeftHand", "neck", "head"]);
    let names = a.bones();
    names.push("Tail");
    assert_eq!(a.bones().len(), 7);
    assert_eq!(spawn(Mesh::new()).bones().len(), 0);
}

#[test]
fn bone_pos_places_the_model_space_point_with_the_actor() {
    let a = spawn("statue");
    assert!(near(a.bone_pos("Spine"), 0.0, 1.0, 1.0));
    assert!(near(a.bone_pos(" rig:spine "), 0.0, 1.0, 1.0));
    a.x = 1.0;
    a.scale = 2.0;
    a.yaw = 1.5707963267948966;
    assert!(near(a.bone_pos("Spine"), 3.0, 2.0, 0.0));
    assert_eq!(a.bone_pos(""), None);
    assert_eq!(a.bone_pos("   "), None);
    assert_eq!(a.bone_pos("Tail"), None);
}

#[test]
fn bone_pos_skips_offsets_but_follows_rotations_above() {
    let a = spawn("statue");
    a.offset_bone("Rig:Spine", 1.0, 0.0, 0.0);
    assert!(near(a.bone_pos("Spine"), 0.0, 1.0, 1.0));
    a.rotate_bone("Hips", 0.0, 1.5707963267948966, 0.0);
    assert!(near(a.bone_pos("Spine"), 1.0, 1.0, 0.0));
    a.rotate_bone("Hips", 0.0, 0.0, 0.0);
    assert!(near(a.bone_pos("Spine"), 0.0, 1.0, 1.0));
    a.clear_bones();
    a.rotate_bone("Spine", 0.0, 0.7853981633974483, 0.0);
    a.rotate_bone("Rig:Spine", 0.0, 0.7853981633974483, 0.0);
    assert!(near(a.bone_pos("LeftArm"), 1.0, 1.0, 1.0));
    a.clear_bones();
    assert!(near(a.bone_pos("LeftArm"), 0.0, 1.0, 2.0));
}

#[test]
fn rotate_bone_turns_about_x_then_the_turned_y() {
    let a = spawn("statue");
    // As matrices Rx * Ry: Spine's (0, 0, 1) goes to (1, 0, 0) under Ry, which Rx keeps; the
    // other order would take it to (0, -1, 0).
    a.rotate_bone("Hips", 1.5707963267948966, 1.5707963267948966, 0.0);
    assert!(near(a.bone_pos("Spine"), 1.0, 1.0, 0.0));
}
)");
    // The 4 matches the number of `#[test]` functions in the script; change them together.
    expect_mod_tests_pass(mod.folder.path(), "rigs", 4);
}

// Override names are compared without regard to case, but spaces count, unlike in `bone_pos`. So
// "Hips" overwrites the value stored under "hips" and leaves its spelling and place alone, while "
// hips" starts an entry of its own: four calls, three entries.
TEST(ActorBones, OverridesKeepOneEntryPerFoldedNameInFirstSpellingAndPlace) {
    RiggedMod mod;
    ASSERT_TRUE(mod.run(R"(let a = spawn("statue");
        a.offset_bone("hips", 1.0, 2.0, 3.0); a.offset_bone("Spine", 0.0, 0.0, 0.0);
        a.offset_bone("Hips", 4.0, 5.0, 6.0); a.offset_bone(" hips", 7.0, 8.0, 9.0);
        a.rotate_bone("head", 0.0, 0.0, 0.0); a.rotate_bone("neck", 0.5, 0.0, 0.0); a.rotate_bone("HEAD", 0.0, 0.0, 0.0);)"));
    const Actor& a = mod.actor(0);
    ASSERT_EQ(a.bone_offsets.size(), 3u);
    EXPECT_EQ(a.bone_offsets[0].first, "hips");
    EXPECT_EQ(a.bone_offsets[0].second, glm::vec3(4, 5, 6));
    EXPECT_EQ(a.bone_offsets[1].first, "Spine");
    // A zero offset is still stored as an entry; it doesn't remove or skip one.
    EXPECT_EQ(a.bone_offsets[1].second, glm::vec3(0));
    EXPECT_EQ(a.bone_offsets[2].first, " hips");
    ASSERT_EQ(a.bone_rotations.size(), 2u);
    EXPECT_EQ(a.bone_rotations[0].first, "head");
    // The quaternion is written w first, so this is no rotation. As with offsets, a turn by zero
    // keeps its entry.
    EXPECT_EQ(a.bone_rotations[0].second, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(a.bone_rotations[1].first, "neck");
    // A quaternion holds the sine and cosine of half the angle, so a turn of 0.5 about x gives
    // 0.25 here.
    EXPECT_FLOAT_EQ(a.bone_rotations[1].second.x, std::sin(0.25f));
    EXPECT_FLOAT_EQ(a.bone_rotations[1].second.w, std::cos(0.25f));

    // The statue is spawned before the integer argument is refused, so it exists as actor 1, and
    // its list must have stayed empty.
    const auto refused = mod.run(R"(spawn("statue").offset_bone("Hips", 1, 0.0, 0.0))");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Bad argument"), std::string::npos) << refused.error();
    EXPECT_TRUE(mod.actor(1).bone_offsets.empty());
}

TEST(ActorBones, IkTargetsTakeDefaultPolesAndClampedWeights) {
    RiggedMod mod;
    // A chain is known by its end joint, whatever the case: `ankle` reaches "Ankle" and
    // `rightfoot` removes "RightFOOT", which leaves three of four. Poles and weights for an end
    // that has no chain are dropped without an error. That is why the first `ik_pole`, given
    // before LeftHand has a chain, leaves no trace in the pole checked below.
    ASSERT_TRUE(mod.run(R"(let a = spawn("statue");
        a.ik_pole("LeftHand", (1.0, 2.0, 3.0));
        a.ik("LeftArm", "LeftForeArm", "LeftHand", (1.0, 2.0, 3.0));
        a.ik("UpperLEG", "Shin", "Ankle", [0.0, 0.0, 0.0]);
        a.ik("Thigh", "Shin", "RightFOOT", (0.0, 0.0, 0.0));
        a.ik("A", "B", "Tip", (0.0, 0.0, 0.0));
        a.ik_weight("LeftHand", 1.5); a.ik_weight("ankle", -0.5); a.ik_weight("Tip", 0.0 / 0.0);
        a.ik_weight("Nothing", 1.0); a.ik_pole("Nothing", (1.0, 1.0, 1.0));
        a.clear_ik("rightfoot"); a.clear_ik("Nothing");)"));
    const Actor& a = mod.actor(0);
    ASSERT_EQ(a.ik_targets.size(), 3u);
    const IkTarget& hand = a.ik_targets[0];
    EXPECT_EQ(hand.upper, "LeftArm");
    EXPECT_EQ(hand.end, "LeftHand");
    EXPECT_EQ(hand.target, glm::vec3(1, 2, 3));
    EXPECT_EQ(hand.pole.x, 0.0f);
    EXPECT_EQ(hand.pole.y, -1.0f);
    // The 32-bit float nearest to -0.45, widened to double, so this comparison is exact.
    EXPECT_EQ(double(hand.pole.z), -0.44999998807907104);
    // `ik_weight` sets the current weight and its target together, after limiting them to 0 to 1:
    // 1.5 becomes 1 and -0.5 becomes 0. The script's 0.0 / 0.0 is NaN and becomes 0 as well.
    EXPECT_EQ(hand.weight, 1.0f);
    EXPECT_EQ(hand.target_weight, 1.0f);
    EXPECT_EQ(a.ik_targets[1].end, "Ankle");
    // The chain from UpperLEG gets a pole straight along +z, where the arm's points down and back.
    EXPECT_EQ(a.ik_targets[1].pole, glm::vec3(0, 0, 1));
    EXPECT_EQ(a.ik_targets[1].weight, 0.0f);
    EXPECT_EQ(a.ik_targets[1].target_weight, 0.0f);
    EXPECT_EQ(a.ik_targets[2].end, "Tip");
    EXPECT_EQ(a.ik_targets[2].weight, 0.0f);
    EXPECT_EQ(a.ik_targets[2].target_weight, 0.0f);

    const std::pair<std::string, std::string> refused[] = {
        {R"(a.ik("A", "B", "C", (1.0, 2.0)))", "expected a 3D position like (x, y, z)"},
        {R"(a.ik_pole("C", "up"))", "expected a 3D position like (x, y, z)"},
        {R"(a.ik_weight("C", 1))", "Bad argument"},
    };
    for (const auto& [call, message] : refused) {
        const auto result = mod.run("let a = spawn(\"statue\"); a.ik(\"A\", \"B\", \"C\", (0.0, 0.0, 0.0)); " + call);
        ASSERT_FALSE(result) << call;
        EXPECT_NE(result.error().find(message), std::string::npos) << result.error();
        // Every case spawns a statue of its own, so the newest actor is the one to look at. Its
        // chain must be just as `ik` made it, with the default pole and a target weight of 1,
        // since a refused call changes nothing.
        const Actor& b = mod.actor(mod.world.actors.size() - 1);
        ASSERT_EQ(b.ik_targets.size(), 1u) << call;
        EXPECT_EQ(b.ik_targets[0].pole, glm::vec3(0, -1, -0.45f)) << call;
        EXPECT_EQ(b.ik_targets[0].target_weight, 1.0f) << call;
    }
}

TEST(ActorBones, WeightsFadeInWithTheClipStepAndOnlyThere) {
    RiggedMod mod;
    // `ik` and `look_at` leave the weight at 0 for the clip step to raise. Calling `ik` again for
    // "Hidden", whose weight was set to 0, changes its joints and target but must not make it fade
    // in.
    ASSERT_TRUE(mod.run(R"(let a = spawn("rig");
        a.ik("LeftArm", "LeftForeArm", "LeftHand", (1.0, 2.0, 3.0));
        a.ik("A", "B", "Hidden", (0.0, 0.0, 0.0)); a.ik_weight("Hidden", 0.0);
        a.ik("A2", "B2", "Hidden", (4.0, 5.0, 6.0));
        a.look_at(0.0, 1.0, 0.0);
        let s = spawn("statue"); s.ik("LeftArm", "LeftForeArm", "LeftHand", (1.0, 2.0, 3.0)); s.look_at(0.0, 1.0, 0.0);)"));
    Actor& a = mod.actor(0);
    step(a, 1);
    // A step of 1/60 s closes 1/12 of the gap between a weight and its target, here 0 + (1 - 0) /
    // 12.
    EXPECT_FLOAT_EQ(a.ik_targets[0].weight, 1.0f / 12.0f);
    step(a, 11);
    // After n steps (11/12)^n of the gap is left. With 1 + 11 = 12 steps that is about 0.352, so
    // the weight stands near 0.648.
    EXPECT_NEAR(a.ik_targets[0].weight, 1.0 - std::pow(11.0 / 12.0, 12), 1e-5);
    EXPECT_NEAR(a.ik_targets[0].weight, 0.65, 0.005);
    // Re-aimed but still invisible.
    EXPECT_EQ(a.ik_targets[1].upper, "A2");
    EXPECT_EQ(a.ik_targets[1].target, glm::vec3(4, 5, 6));
    EXPECT_EQ(a.ik_targets[1].weight, 0.0f);

    // One second without a target takes the look weight to about 0.005 of itself.
    step(a, 48);
    // Kept because the fade-out below starts from here and not from 1: after 12 + 48 = 60 steps
    // the weight is about 0.9946.
    const float looked = a.look_weight;
    EXPECT_NEAR(looked, 1.0 - std::pow(11.0 / 12.0, 60), 1e-4);
    ASSERT_TRUE(mod.run(R"(actors()[0].clear_look_at();)"));
    step(a, 60);
    // Fading out multiplies the weight by 11/12 at each step, so the quotient is (11/12)^60, about
    // 0.0054, whatever the starting weight.
    EXPECT_NEAR(a.look_weight / looked, std::pow(11.0 / 12.0, 60), 1e-4);
    EXPECT_NEAR(a.look_weight / looked, 0.005, 0.001);

    Actor& s = mod.actor(1);
    // Without a clip the step eases nothing, so half a second leaves both weights at 0.
    step(s, 30);
    EXPECT_EQ(s.ik_targets[0].weight, 0.0f);
    EXPECT_EQ(s.look_weight, 0.0f);
    // Being written directly, this weight needs no step to take effect, even on a model without
    // clips.
    ASSERT_TRUE(mod.run(R"(actors()[1].ik_weight("LeftHand", 1.0);)"));
    EXPECT_EQ(s.ik_targets[0].weight, 1.0f);
}

TEST(ActorBones, ReachesShareTheTargetListWithIk) {
    RiggedMod mod;
    // `reach_left` finds the chain made by `ik` through its end joint, ignoring case. It replaces
    // the upper and middle joints, the target and the pole, and raises the target weight to 1, but
    // keeps the spelling "lefthand" and the current weight of 0.25. The second `reach_left` moves
    // the same entry again, so with the right arm there are two.
    ASSERT_TRUE(mod.run(R"(let a = spawn("rig");
        a.ik("Shoulder", "Elbow", "lefthand", (0.0, 0.0, 0.0));
        a.ik_weight("lefthand", 0.25);
        a.reach_left(1.0, 2.0, 3.0);
        a.reach_right(0.1, 0.2, 0.3);
        a.reach_left(4.0, 5.0, 6.0);)"));
    Actor& a = mod.actor(0);
    ASSERT_EQ(a.ik_targets.size(), 2u);
    const IkTarget& left = a.ik_targets[0];
    EXPECT_EQ(left.upper, "LeftArm");
    EXPECT_EQ(left.mid, "LeftForeArm");
    EXPECT_EQ(left.end, "lefthand");
    EXPECT_EQ(left.target, glm::vec3(4, 5, 6));
    EXPECT_EQ(left.pole, glm::vec3(0.35f, -1.0f, -0.45f));
    EXPECT_EQ(left.weight, 0.25f);
    EXPECT_EQ(left.target_weight, 1.0f);
    const IkTarget& right = a.ik_targets[1];
    // The rig has no right arm; the joint names are stored without being looked up in the model.
    EXPECT_EQ(right.upper, "RightArm");
    EXPECT_EQ(right.end, "RightHand");
    EXPECT_EQ(right.target, glm::vec3(0.1f, 0.2f, 0.3f));
    // The mirror image of the left pole: only the sign of x differs.
    EXPECT_EQ(right.pole, glm::vec3(-0.35f, -1.0f, -0.45f));
    EXPECT_EQ(right.weight, 0.0f);
    step(a, 1);
    // The step covers 1/12 of the 0.75 still missing: 0.25 + 0.0625 = 0.3125.
    EXPECT_FLOAT_EQ(a.ik_targets[0].weight, 0.25f + 0.75f / 12.0f);

    // `clear_reach` removes the left chain too, though `ik` first made it, and a second call with
    // nothing left to remove is accepted.
    ASSERT_TRUE(mod.run(R"(let a = actors()[0]; a.offset_bone("Hips", 0.0, 1.0, 0.0); a.clear_bones(); a.clear_reach(); a.clear_reach();)"));
    EXPECT_TRUE(a.ik_targets.empty());
    EXPECT_TRUE(a.bone_offsets.empty());
    EXPECT_TRUE(a.look_target == std::nullopt);
}

TEST(ActorBones, BonePosIsTheRenderersPoseBeforeOffsetsLookAndIk) {
    RiggedMod mod;
    // The placement and the Spine rotation must show in `bone_pos`; the arm offset, the look
    // target and the reach at full weight must not.
    ASSERT_TRUE(mod.run(R"(let a = spawn("dancer");
        a.x = 2.0; a.z = -1.0; a.yaw = 0.7; a.scale = 1.5;
        a.rotate_bone("Spine", 0.3, 0.0, 0.2); a.offset_bone("LeftArm", 0.0, 0.5, 0.0);
        a.look_at(0.0, 5.0, 0.0); a.reach_left(1.0, 1.0, 1.0); a.ik_weight("LeftHand", 1.0);)"));
    // 36 frames are 0.6 s, enough to take the clip away from its first pose.
    step(mod.actor(0), 36);
    // The script marks the point with a statue, whose position the test can then read from the
    // World.
    const auto placed = mod.run(R"(let a = actors()[0];
        let (x, y, z) = a.bone_pos("LeftHand").unwrap();
        let mark = spawn("statue"); mark.x = x; mark.y = y; mark.z = z;)");
    ASSERT_TRUE(placed) << placed.error();
    const Actor& a = mod.actor(0);
    const engine::core::Model& model = *mod.world.models.at(a.model).model;
    // The rotation is taken from the actor, already a quaternion, so the expected pose uses the
    // very value that the script's angles produced.
    const std::vector<engine::core::BoneRotation> rotations{{"Spine", a.bone_rotations[0].second}};
    // Clip time and rotations are passed in while the other lists stay empty, which keeps offsets,
    // look and IK out of the expected pose.
    const engine::core::SkeletonPose pose =
        model.skeleton_pose(0, float(a.time), std::nullopt, 1.0f, {}, rotations, {}, {}, {});
    // glm matrices are indexed by column, and column 3 holds the translation, here the hand's
    // place in model space.
    const glm::vec3 p(pose.node_matrices.at(*model.find_node("LeftHand"))[3]);
    const float co = std::cos(0.7f), si = std::sin(0.7f);
    // Scale, then yaw about y, then position. With a yaw of 90 degrees co is 0 and si is 1, so a
    // point on +z lands on +x, as in the script test above.
    const glm::vec3 want = glm::vec3(2, 0, -1) + 1.5f * glm::vec3(co * p.x + si * p.z, p.y, -si * p.x + co * p.z);
    const Actor& mark = mod.actor(1);
    EXPECT_NEAR(mark.x, want.x, 1e-5);
    EXPECT_NEAR(mark.y, want.y, 1e-5);
    EXPECT_NEAR(mark.z, want.z, 1e-5);
    // The clip and the override both moved the hand off its rest place.
    EXPECT_GT(glm::distance(p, glm::vec3(0, 0.4f, 2)), 0.05f);
}
