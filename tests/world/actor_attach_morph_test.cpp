// Attaching actors to bones and pinning morph weights from scripts: a fixture mod's own tests
// for what a script can see, and scripts lent a World for the stored state and the messages.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "gltf_builder.h"
#include "script_host.h"
#include "scripting/modtest.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;
using render_test::GltfBuilder;

namespace {

// Three meshes: two with a target "Smile" (the second also "Blink"), one whose targets carry
// no names.
void write_face(const fs::path& folder) {
    GltfBuilder b;
    // `pos`, `up` and `idx` are accessor indices, so the three meshes can share one triangle.
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    // In glTF a morph target holds displacements from the base positions, not positions: this one
    // lifts each corner by 0.1 along y.
    const int up = b.floats({0, 0.1f, 0, 0, 0.1f, 0, 0, 0.1f, 0}, "VEC3");
    const int idx = b.u16({0, 1, 2}, "SCALAR");
    // Every target gets the same displacement, since the tests look at names and weights and not
    // at the deformed shape.
    const auto primitive = [&](int targets) {
        nlohmann::json list = nlohmann::json::array();
        for (int t = 0; t < targets; ++t) list.push_back({{"POSITION", up}});
        return nlohmann::json{{"attributes", {{"POSITION", pos}}}, {"indices", idx}, {"targets", list}};
    };
    // glTF has no property of its own for morph names; by convention they stand in the mesh's
    // `extras.targetNames`, matched to the targets by position.
    b.mesh({{"primitives", {primitive(1)}}, {"extras", {{"targetNames", {"Smile"}}}}});
    b.mesh({{"primitives", {primitive(2)}}, {"extras", {{"targetNames", {"Smile", "Blink"}}}}});
    // Without `extras` the name has to come from the target's index; the script below expects
    // `target0`.
    b.mesh({{"primitives", {primitive(1)}}});
    // One node for each mesh, all of them in the scene, so a single model carries every target.
    // Smile, then Smile and Blink, then target0 make the three distinct names that `morphs()` must
    // list.
    for (int m = 0; m < 3; ++m) b.node({{"mesh", m}});
    b.json["scenes"] = {{{"nodes", {0, 1, 2}}}};
    b.write_glb(folder, "face.glb");
}

// A model without morph targets, for the empty list. Its one node is called Head, so `attach(body,
// "Head")` names something in the model while "Nose" does not.
void write_head_box(const fs::path& folder) {
    GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int idx = b.u16({0, 1, 2}, "SCALAR");
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}}}}});
    b.node({{"name", "Head"}, {"mesh", 0}});
    b.write_glb(folder, "box.glb");
}

// A mods folder holding the one mod `faces`, with a World pointed at it. Members are destroyed in
// reverse order, so the World goes before the folder its models came from.
struct Mod {
    TempFolder folder;
    World world;
    Mod() {
        fs::create_directories(folder / "faces");
        write_face(folder / "faces");
        write_head_box(folder / "faces");
        // `mods` and `running_parent` are the folder that contains the mod; `running_mod` is the
        // mod's own folder.
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
        world.folders.running_mod = folder / "faces";
    }
    // The script must define `pub fn f()`. Each call has a new ScriptHost but the same World, so
    // actors from earlier calls are still there. The error side holds the message that the refusal
    // tests compare.
    std::expected<rune::Value, std::string> run(const std::string& script) {
        ScriptHost host(script);
        return host.call(world, "f");
    }
};

}  // namespace

TEST(ActorScripts, AFixtureModsMorphAndAttachTestsPass) {
    Mod mod;
    // Weights come back with the precision of a 32-bit float: 2.5, -1.0 and 0.5 fit exactly, while
    // 0.3 returns about 0.00000001 off, so the script checks both that it is near and that it is
    // not equal. Names are case-sensitive here, so `smile` reads 0.0, and a name the model lacks
    // is stored all the same.
    mod.folder.write("faces/mod.rn", R"(
#[test]
fn a_name_shared_by_two_meshes_is_listed_once() {
    let face = spawn("face");
    assert_eq!(face.morphs(), ["Smile", "Blink", "target0"]);
    let names = face.morphs();
    names.push("Frown");
    assert_eq!(face.morphs().len(), 3);
    assert_eq!(spawn("box").morphs().len(), 0);
    assert_eq!(spawn(Mesh::new()).morphs().len(), 0);
}

#[test]
fn morph_weights_are_stored_as_given() {
    let face = spawn("face");
    assert_eq!(face.get_morph("Smile"), 0.0);
    face.morph("Smile", 2.5);
    face.morph("Blink", -1.0);
    face.morph("Nothing here", 0.3);
    assert_eq!(face.get_morph("Smile"), 2.5);
    assert_eq!(face.get_morph("Blink"), -1.0);
    assert_eq!(face.get_morph("smile"), 0.0);
    assert!((face.get_morph("Nothing here") - 0.3).abs() < 0.0000001);
    assert!(face.get_morph("Nothing here") != 0.3);
    face.morph("Smile", 0.5);
    assert_eq!(face.get_morph("Smile"), 0.5);
    face.clear_morphs();
    assert_eq!(face.get_morph("Smile"), 0.0);
    assert_eq!(face.get_morph("Blink"), 0.0);
    face.clear_morphs();
}

#[test]
fn attach_and_detach_leave_the_offsets() {
    let body = spawn("box");
    let hat = spawn("box");
    hat.y = 0.1;
    hat.attach(body, "Head");
    hat.attach(body, "Nose");
    assert_eq!(hat.y, 0.1);
    hat.detach();
    hat.detach();
    assert_eq!(hat.y, 0.1);
}
)");
    // Stays false, so the run is not cut short.
    const std::atomic<bool> stop = false;
    const scripting::TestRun result = scripting::run_tests(
        {"faces", mod.folder / "faces", mod.folder / "faces/mod.rn", mod.folder.path(), true}, std::nullopt, stop);
    // `error` concerns the run as a whole and is checked first; a `message` further down belongs
    // to one failed test.
    ASSERT_FALSE(result.error) << *result.error;
    // Without this count, a run that found no tests would pass the loop below.
    EXPECT_EQ(result.results.size(), 3u);
    for (const scripting::TestResult& test : result.results)
        EXPECT_FALSE(test.message) << test.name << ": " << *test.message;
}

// The later attach replaces the earlier one, so c ends up on b's Head and not on a. Attaching a to
// c closes a ring (a to c, c to b, b to a) and isn't refused; the detach then empties a's
// attachment. The box has no "Left Hand", yet the bone name is kept as written.
TEST(ActorScripts, AttachStoresTheParentsIdAndTheBoneAsGiven) {
    Mod mod;
    ASSERT_TRUE(mod.run(R"(pub fn f() {
        let a = spawn("box"); let b = spawn("box"); let c = spawn("box");
        b.attach(a, "Left Hand"); c.attach(a, "x"); c.attach(b, "Head"); a.attach(c, "Head"); a.detach();
    })"));
    ASSERT_EQ(mod.world.actors.size(), 3u);
    // Actors stand in the order they were spawned: 0 is a, 1 is b, 2 is c. `parent` holds an
    // actor's id and not this index.
    const auto actor = [&](size_t i) { return *read_object<Actor>(mod.world.actors[i].value); };
    EXPECT_FALSE(actor(0)->attach);
    ASSERT_TRUE(actor(1)->attach && actor(2)->attach);
    EXPECT_EQ(actor(1)->attach->parent, actor(0)->id);
    EXPECT_EQ(actor(1)->attach->bone, "Left Hand");
    EXPECT_EQ(actor(2)->attach->parent, actor(1)->id);
    EXPECT_EQ(actor(2)->attach->bone, "Head");
}

TEST(ActorScripts, AttachRefusesWhatIsNotAnotherActor) {
    Mod mod;
    const std::string not_actor = "Panicked: attach: first argument must be an Actor";
    // Four values of different types get the same message, because none is an Actor; the last is
    // an Actor, but the one being attached.
    const std::pair<std::string, std::string> cases[] = {
        {"a.attach(Mesh::new(), \"Head\")", not_actor},
        {"a.attach(1.0, \"Head\")", not_actor},
        {"a.attach(3, \"Head\")", not_actor},
        {"a.attach(\"b\", \"Head\")", not_actor},
        {"a.attach(a, \"Head\")", "Panicked: attach: an actor cannot attach to itself"},
    };
    for (const auto& [call, message] : cases) {
        const auto result = mod.run("pub fn f() { let a = spawn(\"box\"); " + call + " }");
        ASSERT_FALSE(result) << call;
        EXPECT_EQ(result.error(), message) << call;
    }
    // A bone of the wrong type fails in the argument conversion and not in attach's own check,
    // hence the different wording, matched by a part of it.
    const auto bone = mod.run("pub fn f() { let a = spawn(\"box\"); let b = spawn(\"box\"); a.attach(b, 1) }");
    ASSERT_FALSE(bone);
    EXPECT_NE(bone.error().find("Bad argument"), std::string::npos) << bone.error();
    // A panic doesn't undo the spawns before it, so this covers the actors of all the calls above,
    // 5 + 2 = 7, and shows that a refused attach stores nothing.
    for (const auto& owned : mod.world.actors) EXPECT_FALSE((*read_object<Actor>(owned.value))->attach);
    // The integer 1 isn't converted to the float the weight needs; a script has to write 1.0.
    const auto weight = mod.run("pub fn f() { spawn(\"face\").morph(\"Smile\", 1) }");
    ASSERT_FALSE(weight);
    EXPECT_NE(weight.error().find("Bad argument"), std::string::npos) << weight.error();
}
