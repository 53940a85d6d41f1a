// Actor clips, layers, motion and clips loaded from other files. The fixture mod's own tests
// run through `morvic test` for what a script sees; the record is read here for what it
// cannot (the fading clip, the blend, the layers, the retargeted keys, the shared model).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <regex>
#include <variant>

#include "actor_models.h"
#include "base/files.h"
#include "child_process.h"
#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "engine/world/retarget.h"
#include "engine/world/world.h"
#include "script_host.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;
using actor_test::Bone;
using actor_test::Channel;
using actor_test::Clip;

namespace {

const fs::path kFixture = fs::path(MORVIC_TEST_FIXTURES) / "actors";

// An actor with clips of these lengths and no model behind them.
Actor actor_with(std::vector<ClipEntry> clips) {
    Actor actor;
    actor.clips = std::move(clips);
    return actor;
}

}  // namespace

TEST(ActorScripts, TheFixtureModsTestsReportThroughMorvicTest) {
    TempFolder mods;
    const fs::path mod = mods / "actors";
    // The mod is assembled in a temporary folder, so the generated models never land among the
    // fixture sources. They must be in place before the child process starts.
    fs::create_directories(mod);
    fs::copy_file(kFixture / "mod.rn", mod / "mod.rn");
    actor_test::write_fixture_models(mod);
    // The driver name and the empty DISPLAY let the child run on a machine without a screen.
    ChildProcess child({MORVIC_EXECUTABLE, "test", mod.string()}, {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}},
                       mods.path().string());
    const ChildResult result = child.wait();
    // Timings differ from run to run, and so does the temporary folder's path. Both are replaced
    // by fixed words before the text is compared with the stored output.
    std::string out = std::regex_replace(result.out, std::regex(R"(\(\d+ ms\))"), "(N ms)");
    out = std::regex_replace(out, std::regex(R"( in \d+ ms)"), " in N ms");
    // Each pass replaces one occurrence, and the loop ends because the replacement does not
    // contain the path.
    for (size_t at; (at = out.find(mods.path().string())) != std::string::npos;)
        out.replace(at, mods.path().string().size(), "<mods>");
    // If the stored output cannot be read, the comparison fails against a visible word instead of
    // an empty text.
    EXPECT_EQ(out, base::read_file(kFixture / "expected.out").value_or("<missing>"));
    EXPECT_EQ(result.err, "");
    // The exit status belongs to the expected result: this fixture run has to end with 1, so a run
    // that ends with 0 fails here too.
    EXPECT_EQ(result.status, 1);
}

// The steps are quarters and halves, which doubles hold exactly, so clocks and blends can be
// compared with plain equality.
TEST(ActorClips, ACrossfadeRunsOnFrameTimeAndEnds) {
    Actor actor = actor_with({{"Idle", 2.0}, {"Walk", 1.0}, {"Run", 1.0}});
    actor.fade = 1.0;
    actor.speed = 2.0;  // the clocks follow the speed; the fade does not
    actor.advance_clips(0.25);
    ASSERT_TRUE(actor.play("Walk"));
    // A quarter second at speed 2 put Idle at 0.5, and the switch keeps that position for the clip
    // fading out.
    EXPECT_EQ(actor.prev, (std::pair<std::size_t, double>{0, 0.5}));
    EXPECT_EQ(actor.blend, 0.0);
    EXPECT_EQ(actor.fade_len, 1.0);
    // The running fade took its length into fade_len when it began. With 0.3 in force the first
    // step below would already give a blend near 0.83 instead of 0.25.
    actor.fade = 0.3;  // only later switches take it
    for (const double blend : {0.25, 0.5, 0.75}) {
        actor.advance_clips(0.25);
        EXPECT_EQ(actor.blend, blend);
        ASSERT_TRUE(actor.prev);
    }
    // Idle went on from 0.5 in three steps of 0.5, reaching 2.0, which is its length and so wraps
    // to 0.
    EXPECT_EQ(actor.prev->second, 0.0);  // the fading clip wraps at its end
    actor.time = 0;  // as `restart` does: the clip starts over, the fade goes on
    EXPECT_EQ(actor.time, 0.0);
    EXPECT_TRUE(actor.prev);
    // The fourth quarter completes the one second fade, which releases the old clip. Walk
    // restarted from 0 and moved 0.25 times 2.
    actor.advance_clips(0.25);
    EXPECT_EQ(actor.blend, 1.0);
    EXPECT_FALSE(actor.prev);
    EXPECT_EQ(actor.time, 0.5);

    // A switch during a fade drops the clip fading out; without a fade it cuts at once.
    actor.play("Run");
    // This fade takes the 0.3 set earlier, so after 0.1 it is about a third done and Walk is still
    // fading out when the next switch comes.
    actor.advance_clips(0.1);
    actor.play("Idle");
    // Run, the clip that was fading in, becomes the one fading out, and Walk is gone.
    EXPECT_EQ(actor.prev->first, 2u);
    EXPECT_EQ(actor.blend, 0.0);
    actor.fade = 0.0;
    actor.play("Walk");
    EXPECT_FALSE(actor.prev);
    EXPECT_EQ(actor.blend, 1.0);
    EXPECT_EQ(actor.time, 0.0);
    EXPECT_EQ(actor.current, 1u);
}

// Look and IK weights move inside advance_clips, so an actor with no clips to advance keeps them
// where they are, even with targets set.
TEST(ActorClips, AnActorWithoutClipsKeepsEveryWeight) {
    Actor actor;
    actor.look_target = glm::vec3(1, 2, 3);
    actor.ik_targets.push_back({"a", "b", "c", {}, {}, 0.0f, 1.0f});
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.look_weight, 0.0f);
    EXPECT_EQ(actor.ik_targets[0].weight, 0.0f);
    EXPECT_EQ(actor.time, 0.0);

    // The copy differs only in having a clip. That is enough for 0.1 seconds to bring both weights
    // from 0 to 0.5.
    Actor clipped = actor;
    clipped.clips = {{"Idle", 1.0}};
    clipped.advance_clips(0.1);
    EXPECT_FLOAT_EQ(clipped.look_weight, 0.5f);
    EXPECT_FLOAT_EQ(clipped.ik_targets[0].weight, 0.5f);
    // Without a target the weight falls back again, and a full second is ample for it to stop at
    // exactly 0.
    clipped.look_target.reset();
    clipped.advance_clips(1.0);
    EXPECT_EQ(clipped.look_weight, 0.0f);
}

// Bad numbers from a script or a file leave the clocks standing, never running off.
TEST(ActorClips, NumbersThatAreNotNumbersStopNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Actor actor = actor_with({{"Broken", nan}, {"Idle", 2.0}});
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.time, 0.0);
    // A clip without a usable length counts as finished once looping is off, so something waiting
    // for its end is not left hanging.
    actor.looping = false;
    EXPECT_TRUE(actor.finished());
    actor.looping = true;
    // Without a fade the broken clip is dropped at the switch, and Idle then runs from 0 to 0.5.
    actor.fade = 0.0;
    actor.play("Idle");
    actor.advance_clips(0.5);
    actor.speed = nan;
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.time, 0.5);
    actor.speed = std::numeric_limits<double>::infinity();
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.time, 0.5);
    actor.speed = 1.0;
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.time, 1.0);
    actor.looping = false;  // a held clip would clamp to an end
    // Idle stands at 1.0 in the middle of its 2.0 seconds, so a clamp to either end would show up
    // as 0 or 2.
    for (const double speed : {nan, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        actor.speed = speed;
        actor.advance_clips(0.5);
        EXPECT_EQ(actor.time, 1.0) << speed;
    }
    actor.looping = true;

    actor.walk_speed = nan;
    // The step neither arrives nor moves the actor, so the NaN speed does not reach the position.
    actor.walk_to(0, 5);
    EXPECT_TRUE(actor.step_motion(0.5) == false);
    EXPECT_EQ(actor.z, 0.0);
    // A target that is not a number is ignored. The walk under way keeps its old x of 0, and after
    // stop the same call starts no walk at all.
    actor.walk_to(nan, 1);
    EXPECT_EQ(actor.behaviour.walk->x, 0.0);
    actor.stop();
    actor.walk_to(nan, 1);
    EXPECT_FALSE(actor.behaviour.walk);
}

TEST(ActorLayers, SlotsHoldOneLayerEachAndAlwaysWrap) {
    Actor actor = actor_with({{"Walk", 1.0}, {"Wave", 2.0}, {"Nod", 0.5}});
    actor.looping = false;
    // Clip names are found without regard to case here, so wave selects Wave. Setting the same
    // slot again replaces the layer, which is why one layer remains below.
    ASSERT_TRUE(actor.set_layer("upper", "wave", "Spine", 1.5, false));
    ASSERT_TRUE(actor.set_layer("upper", "Nod", "  Neck ", -1.0, true));
    ASSERT_EQ(actor.layers.size(), 1u);
    const AnimLayer& upper = actor.layers.at("upper");
    EXPECT_TRUE(upper.additive);
    EXPECT_EQ(upper.clip, 2u);
    // The mask text is stored as given, spaces included, and the negative weight is kept too.
    // Neither is trimmed or clamped at this point.
    EXPECT_EQ(upper.mask, "  Neck ");
    EXPECT_EQ(upper.weight, -1.0f);

    // Slot names do depend on case, so this is a second slot beside upper. A mask that is empty or
    // all spaces means no mask.
    ASSERT_TRUE(actor.set_layer("Upper", "Wave", "   ", 0.5, false));
    ASSERT_TRUE(actor.set_layer("whole", "Wave", "", 1.5, false));
    EXPECT_EQ(actor.layers.size(), 3u);
    EXPECT_FALSE(actor.layers.at("Upper").mask);
    EXPECT_FALSE(actor.layers.at("whole").mask);
    EXPECT_EQ(actor.layers.at("whole").weight, 1.5f);

    actor.advance_clips(0.75);  // past the end of "Nod", with looping off
    // Nod is 0.5 long, so 0.75 wraps to 0.25, while Wave with its 2.0 seconds simply stands at
    // 0.75.
    EXPECT_EQ(actor.layers.at("upper").time, 0.25f);
    EXPECT_EQ(actor.layers.at("Upper").time, 0.75f);
    // An unknown clip is refused before the slot is touched, so the old layer keeps its clip and
    // its clock. Setting a known clip again, even the same one, starts it from 0.
    EXPECT_FALSE(actor.set_layer("Upper", "Nothing", "", 1.0, false));
    EXPECT_EQ(actor.layers.at("Upper").time, 0.75f);
    EXPECT_EQ(actor.layers.at("Upper").clip, 1u);
    ASSERT_TRUE(actor.set_layer("Upper", "Wave", "", 1.0, false));
    EXPECT_EQ(actor.layers.at("Upper").time, 0.0f);

    actor.play("Wave");  // base clips leave the layers alone
    EXPECT_EQ(actor.layers.size(), 3u);
    // Only three clips exist, so index 7 must be caught before a length is looked up. The time
    // stays at the 0.75 reached earlier.
    actor.layers.at("whole").clip = 7;  // a layer whose clip is gone stands still
    actor.advance_clips(0.5);
    EXPECT_EQ(actor.layers.at("whole").time, 0.75f);
}

TEST(ActorMotion, WalksSwitchClipsWithAFadeAndComeBack) {
    Actor actor = actor_with({{"Idle", 2.0}, {"Armature|Walk", 1.0}, {"Run", 1.0}});
    actor.walk_to(0, 2);
    // The first step of the walk does the switch from Idle to the walk clip, which is found
    // although its name has a prefix before the bar.
    EXPECT_FALSE(actor.step_motion(0.5));
    EXPECT_EQ(actor.current, 1u);
    EXPECT_EQ(actor.prev, (std::pair<std::size_t, double>{0, 0.0}));
    actor.advance_clips(0.5);
    // At this speed the run clip takes over in the middle of the walk, and the walk clip fades out
    // from the 0.5 it had reached.
    actor.walk_speed = 3.0;
    EXPECT_FALSE(actor.step_motion(0.1));
    EXPECT_EQ(actor.current, 2u);
    EXPECT_EQ(actor.prev, (std::pair<std::size_t, double>{1, 0.5}));
    EXPECT_EQ(actor.blend, 0.0);
    actor.walk_to(0, 1.0);  // the clip to come back to stays the one from before the walk
    // Current is now Run, so saving it again here would leave the actor running on the spot after
    // it arrives.
    EXPECT_EQ(actor.behaviour.walk->restore_clip, 0u);
    // Arrival places the actor exactly on the target, ends the walk and fades from Run back to
    // Idle.
    EXPECT_TRUE(actor.step_motion(0.5));
    EXPECT_EQ(actor.z, 1.0);
    EXPECT_EQ(actor.current, 0u);
    EXPECT_EQ(actor.prev->first, 2u);
    EXPECT_FALSE(actor.behaviour.walk);

    // A walk that cannot move keeps turning toward its target.
    actor.walk_speed = -1.0;
    // The actor stands at z 1.0, so the target lies straight along x and the heading is a quarter
    // turn. acos(0) is pi / 2.
    actor.walk_to(5, 1.0);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(actor.step_motion(0.1));
    EXPECT_NEAR(actor.yaw, std::acos(0.0), 1e-9);
    EXPECT_EQ(actor.x, 0.0);
    EXPECT_TRUE(actor.behaviour.walk);
}

// ---- Clips from other files ----

namespace {

// A World whose folders point into a temporary mods folder with one running mod, so clip paths
// resolve as they would for a script. The folder is declared before the world because the
// constructor reads its path, and it is removed last.
struct Files {
    TempFolder folder;
    World world;
    Files() {
        fs::create_directories(folder / "mod");
        world.folders.mods = folder.path();
        world.folders.running_mod = folder / "mod";
        world.folders.running_parent = folder.path();
    }
    fs::path mod() const { return folder / "mod"; }

    // The model of `file` in a new slot, and an actor of it.
    Actor spawn(const std::string& file) {
        auto model = engine::core::Model::load_gltf(mod() / file);
        EXPECT_TRUE(model) << (model ? "" : model.error());
        world.models.push_back({0, std::make_shared<const engine::core::Model>(std::move(*model)), false, {}});
        // The slot index is one below the new size. The first argument differs for each spawned
        // actor because the list has already grown.
        return Actor::make(world.models.size(), world.models.size() - 1, *world.models.back().model);
    }
    const engine::core::Model& slot(const Actor& actor) const { return *world.models[actor.model].model; }
};

// Only the height of the hips varies, which is the value that retargeting scales translations by.
std::vector<Bone> hips_at(float height) { return {{"Hips", -1, {0, height, 0}}, {"Spine", 0, {0, 0.5f, 0}}}; }

// New clips go to the end of the list. The model comes from pose_model, because an actor that has
// loaded clips is posed from a model of its own and not from the one in the slot.
const engine::core::AnimationClip& last_clip(const Actor& actor, const engine::core::Model& slot) {
    return actor.pose_model(slot).clips.back();
}

std::vector<glm::vec3> translations(const engine::core::ClipChannel& channel) {
    // A channel holding other keys makes std::get throw, which fails the test.
    return std::get<engine::core::TranslationKeys>(channel.values).values;
}

void expect_near(const std::vector<glm::vec3>& got, const std::vector<glm::vec3>& want) {
    // The assertion leaves this helper early, so the loop never reads past the shorter list.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i][c], want[i][c], 1e-5) << "key " << i;
}

// Loads `file` onto `actor` as `load_clips` does.
std::vector<ClipEntry> load(Files& files, Actor& actor, const std::string& file) {
    auto loaded = retarget_clips(files.world, file, actor);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    if (!loaded) return {};
    // Entries are appended in the order of the clips in clip_model, because one index has to mean
    // the same clip in both. A load that keeps nothing has no clip_model, and the previous one
    // must then stay.
    for (const ClipEntry& entry : loaded->entries) actor.clips.push_back(entry);
    if (loaded->clip_model) actor.clip_model = loaded->clip_model;
    return loaded->entries;
}

}  // namespace

// Each key becomes the target's rest position plus the key's offset from the source's rest
// position times a ratio. The ratio is target height over source height: for 0.5 over 1.0, a key
// at 1.2 gives 0.5 + 0.2 * 0.5 = 0.6.
TEST(ActorRetarget, HipTranslationsScaleByTheHipHeightsWithinLimits) {
    struct Case {
        float source, target;
        std::vector<float> keys;
        std::vector<glm::vec3> want;
    };
    const Case cases[] = {
        {1.0f, 0.5f, {0, 1, 0, 0, 1.2f, 0}, {{0, 0.5f, 0}, {0, 0.6f, 0}}},
        {0.1f, 1.0f, {0, 0.1f, 0, 0, 0.2f, 0}, {{0, 1, 0}, {0, 1.4f, 0}}},     // 10 held to 4
        {10.0f, 1.0f, {0, 10, 0, 0, 11, 0}, {{0, 1, 0}, {0, 1.25f, 0}}},       // 0.1 held to 0.25
        {0.0005f, 1.0f, {0, 0, 0, 0, 1, 0}, {{0, 0.9995f, 0}, {0, 1.9995f, 0}}},  // too low: 1
    };
    for (const Case& c : cases) {
        Files files;
        actor_test::write_rig(files.mod(), "body.glb", hips_at(c.target), {});
        actor_test::write_rig(files.mod(), "moves.glb", hips_at(c.source),
                              {{"Sway", {0, 1}, {{0, "translation", c.keys}}}});
        Actor actor = files.spawn("body.glb");
        ASSERT_EQ(load(files, actor, "moves.glb").size(), 1u);
        // In the last case the ratio is 1 but the rest positions still count: 1 + (0 - 0.0005) =
        // 0.9995.
        expect_near(translations(last_clip(actor, files.slot(actor)).channels[0]), c.want);
    }
}

TEST(ActorRetarget, OnlyRotationsAndHipOrRootTranslationsComeThrough) {
    Files files;
    const std::vector<Bone> bones = {{"Armature_Root", -1}, {"Hips", 0, {0, 1, 0}}, {"Spine", 1, {0, 0.5f, 0}}};
    actor_test::write_rig(files.mod(), "body.glb", bones, {});
    // Three of the six channels survive: the hip translation, the root translation and the spine
    // rotation. They keep their order in the file, so the results below refer to nodes 2, 1 and 3.
    const Clip mixed{"Mixed",
                     {0, 1},
                     {{2, "translation", {0, 0.5f, 0, 0, 0.7f, 0}},
                      {1, "translation", {0, 1, 0, 0.5f, 1, 0}},
                      {0, "translation", {0, 0, 0, 0, 0, 2}},
                      {2, "scale", {1, 1, 1, 2, 2, 2}},
                      {2, "weights", {0, 1}},
                      {2, "rotation", {0, 0, 0, 1, 0, 0.38268343f, 0, 0.9238795f}}}};
    actor_test::write_rig(files.mod(), "moves.glb", bones, {mixed, {"Grow", {0, 1}, {{2, "scale", {1, 1, 1, 2, 2, 2}}}}});
    Actor actor = files.spawn("body.glb");
    const std::vector<ClipEntry> added = load(files, actor, "moves.glb");
    ASSERT_EQ(added.size(), 1u);  // "Grow" kept nothing
    EXPECT_EQ(added[0].name, "Mixed");
    EXPECT_EQ(added[0].duration, 1.0);
    const engine::core::AnimationClip& clip = last_clip(actor, files.slot(actor));
    ASSERT_EQ(clip.channels.size(), 3u);
    // The same skeleton: keys come through as they were, on the same nodes (the mesh node is 0).
    EXPECT_EQ(clip.channels[0].node, 2u);
    expect_near(translations(clip.channels[0]), {{0, 1, 0}, {0.5f, 1, 0}});
    EXPECT_EQ(clip.channels[1].node, 1u);
    expect_near(translations(clip.channels[1]), {{0, 0, 0}, {0, 0, 2}});
    EXPECT_EQ(clip.channels[2].node, 3u);
    const auto& turns = std::get<engine::core::RotationKeys>(clip.channels[2].values).values;
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_NEAR(turns[1].y, 0.38268343f, 1e-6);
    EXPECT_NEAR(turns[1].w, 0.9238795f, 1e-6);
    EXPECT_EQ(clip.channels[2].times, (std::vector<float>{0, 1}));
}

// The target's bone Rig:Hips is found by the plain name Hips, but a source bone named Rig:Hips
// does not match a target that has no prefix.
TEST(ActorRetarget, BoneNamesMatchThroughTheTargetsPrefixesOnly) {
    Files files;
    actor_test::write_rig(files.mod(), "rig.glb", {{"Rig:Hips", -1, {0, 1, 0}}}, {});
    actor_test::write_rig(files.mod(), "plain.glb", {{"Hips", -1, {0, 1, 0}}}, {});
    actor_test::write_rig(files.mod(), "plain_moves.glb", {{"Hips", -1, {0, 1, 0}}}, {actor_test::turning("Turn", 1)});
    actor_test::write_rig(files.mod(), "rig_moves.glb", {{"Rig:Hips", -1, {0, 1, 0}}}, {actor_test::turning("Turn", 1)});
    Actor rig = files.spawn("rig.glb");
    ASSERT_EQ(load(files, rig, "plain_moves.glb").size(), 1u);
    EXPECT_EQ(last_clip(rig, files.slot(rig)).channels[0].node, 1u);
    Actor plain = files.spawn("plain.glb");
    // Finding no matching bone is not an error. The load succeeds with no entries, and the actor
    // is left without a model of its own.
    EXPECT_TRUE(load(files, plain, "rig_moves.glb").empty());
    EXPECT_FALSE(plain.clip_model);
    EXPECT_TRUE(plain.clips.empty());
}

// Actors of one file share its model, and each keeps the clips it loaded: the shared model and
// every other actor's list stay as they were.
TEST(ActorRetarget, ActorsSharingAModelKeepTheirOwnClips) {
    Files files;
    actor_test::write_fixture_models(files.mod());
    Actor a = files.spawn("walker.glb");
    // Both actors use the same slot, so a load that wrote into the shared model would show up in
    // the other one.
    Actor b = Actor::make(9, a.model, files.slot(a));
    load(files, a, "moves.glb");
    load(files, b, "bow.glb");
    // Loading a file twice appends its clips twice. walker.glb has three clips and moves.glb adds
    // Dance each time, which makes five, and Bow makes four for the other actor.
    load(files, a, "moves.glb");
    const engine::core::Model& slot = files.slot(a);
    EXPECT_EQ(slot.clips.size(), 3u);
    ASSERT_EQ(a.clips.size(), 5u);
    ASSERT_EQ(b.clips.size(), 4u);
    for (const Actor* actor : {&a, &b}) {
        const engine::core::Model& posed = actor->pose_model(slot);
        EXPECT_NE(&posed, &slot);
        ASSERT_EQ(posed.clips.size(), actor->clips.size());
        for (size_t i = 0; i < posed.clips.size(); ++i) EXPECT_EQ(posed.clips[i].name, actor->clips[i].name);
        EXPECT_EQ(posed.nodes.size(), slot.nodes.size());
        ASSERT_TRUE(posed.skin);
        EXPECT_EQ(posed.skin->joints, slot.skin->joints);
        // The actor's own model has the nodes and joints needed for a pose but no copy of the
        // vertices.
        EXPECT_TRUE(posed.primitives[0].vertices.empty());
    }
    EXPECT_EQ(b.clips[3].name, "Bow");
    EXPECT_EQ(a.clips[4].name, "Dance");
    const Actor fresh = Actor::make(10, a.model, slot);
    EXPECT_EQ(&fresh.pose_model(slot), &slot);
}

TEST(ActorRetarget, RefusedPathsFilesAndModelsChangeNothing) {
    Files files;
    actor_test::write_fixture_models(files.mod());
    ScriptHost host(R"(
pub fn spawned() { spawn("walker") }
pub fn load(a, path) { a.load_clips(path) }
pub fn clips(a) { a.clips() }
)");
    const auto actor = host.call(files.world, "spawned");
    ASSERT_TRUE(actor) << actor.error();
    // A load that is accepted returns the word loaded, so a missing refusal shows up as a readable
    // mismatch.
    const auto refused = [&](const std::string& path) {
        const auto result = host.call(files.world, "load", {*actor, rune::make_string(path)});
        return result ? std::string("loaded") : result.error();
    };
    EXPECT_EQ(refused("../walker.glb"), "Panicked: asset path ../walker.glb must be a relative path inside mods/ "
                                        "(no '..' or absolute paths)");
    EXPECT_EQ(refused("/etc/passwd"), "Panicked: asset path /etc/passwd must be a relative path inside mods/ "
                                      "(no '..' or absolute paths)");
    // The text begins with the four letters that mark a binary glTF, so it gets as far as the
    // chunk check before it is refused.
    files.folder.write("mod/broken.glb", "glTF and then nothing");
    EXPECT_EQ(refused("broken.glb"), fmt::format("Panicked: reading {}: the glTF binary container's first chunk isn't JSON",
                                                 base::path_to_utf8(files.mod() / "broken.glb")));
    const uint64_t slot = (*read_object<Actor>(*actor))->model;
    // This puts the slot in the state of a removed model while the script still holds its actor.
    // The path used next is a good one, so the missing model is the sole reason left to refuse.
    files.world.models[slot].free = true;
    files.world.models[slot].model.reset();
    EXPECT_EQ(refused("moves.glb"), "Panicked: actor model no longer exists");
    // walker.glb brought three clips, and none of the refused loads added to them.
    EXPECT_EQ((*read_object<Actor>(*actor))->clips.size(), 3u);
    EXPECT_FALSE((*read_object<Actor>(*actor))->clip_model);
}
