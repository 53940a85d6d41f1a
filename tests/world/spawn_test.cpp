// Spawning and handles from scripts compiled against the app's own context: a fixture mod run
// by the test runner for what a script can check itself, and scripts lent a World of the
// test's making for what only the World shows (ids, model slots, owners, exact messages).
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "engine/world/actor.h"
#include "engine/world/script_access.h"
#include "engine/world/native_handles.h"
#include "gltf_builder.h"
#include "mod_tests.h"
#include "rune/memory.h"
#include "script_host.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;
using render_test::write_box;
using render_test::write_rig;

namespace {

// Makes a one-row image with every channel byte, alpha included, set to 90. Decoded it takes width
// * 4 bytes, so a width of 3 gives 12 bytes and the memory test can pick its load by width alone.
// The last argument is the row stride in bytes and has to match that size.
void write_png(const fs::path& path, int width) {
    std::vector<uint8_t> pixels(size_t(width) * 4, 90);
    stbi_write_png(path.c_str(), width, 1, 4, pixels.data(), width * 4);
}

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the text is on disk when the function
// returns.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two mods of one mods folder sharing one World: "boxes" (mod 0) and "other" (mod 1).
struct Mods {
    // Declared before the World, so it is destroyed after it and outlives whatever the World does
    // with these files.
    TempFolder folder;
    World world;
    Mods() {
        // Both mods get a file of the same name on purpose: a test can then tell whether "box" is
        // looked up and cached for each mod or shared between them.
        for (const char* mod : {"boxes", "other"}) {
            fs::create_directories(folder / mod);
            write_box(folder / mod, "box.glb");
        }
        // Two clips of different lengths, so a test can check their order and durations. The box
        // serves as the counterpart without clips.
        write_rig(folder / "boxes", "rig.glb", {{"idle", 1.0f}, {"walk", 2.0f}});
        write_text(folder / "boxes/grass.frag", "void main() {}\n");
        write_png(folder / "boxes/hit.png", 3);
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
        as(0);
    }
    // Sets the index that new objects are owned by and the folder that bare names are looked up
    // in. The two must change together, or a mod would own things loaded from its neighbour's
    // folder. Index 0 is "boxes" and any other index is taken as "other".
    void as(ModIndex mod) {
        world.current_mod = mod;
        world.folders.running_mod = folder / (mod == 0 ? "boxes" : "other");
    }
    // Gives the full path in the form error messages print it, for building expected texts.
    std::string path(std::string_view rel) const { return base::path_to_utf8(folder / rel); }
};

// Runs function `f` of `script` as mod `mod`; the error text, or "" with the value.
struct Call {
    // Empty means the call succeeded, so tests check this before they use the value.
    std::string error;
    rune::Value value;
};
// The script is compiled anew for each call, so nothing but the World carries over from one run to
// the next. The chosen mod stays current after the call returns.
Call run(Mods& mods, ModIndex mod, const std::string& script, const std::string& f = "f") {
    ScriptHost harness(script);
    mods.as(mod);
    auto result = harness.call(mods.world, f);
    if (!result) return {result.error(), {}};
    return {"", *result};
}

// Reads without checking, so the value must hold an Actor that nobody is writing to at that
// moment.
uint64_t actor_id(const rune::Value& value) { return (*read_object<Actor>(value))->id; }
uint64_t actor_model(const rune::Value& value) { return (*read_object<Actor>(value))->model; }

}  // namespace

// What a script can check by itself, run as `morvic test` runs a mod.
TEST(SpawnScripts, AFixtureModsOwnTestsPass) {
    // Serves here for its folder of assets; the World inside it is not handed to the runner.
    Mods mods;
    // The script leans on the fixture's files: box.glb, rig.glb, grass.frag and hit.png must be
    // there under these names.
    write_text(mods.folder / "boxes/mod.rn", R"(
#[test]
fn a_fresh_actor_has_the_defaults() {
    let a = spawn("box");
    assert_eq!(a.speed, 1.0);
    assert_eq!(a.fade, 0.2);
    assert_eq!(a.scale, 1.0);
    assert_eq!(a.walk_speed, 1.4);
    assert_eq!(a.looping, true);
    assert_eq!(a.solid, false);
    assert_eq!(a.tag, "");
    assert_eq!(a.shader, -1);
    assert_eq!(a.texture, -1);
    assert_eq!(a.time, 0.0);
    assert_eq!(a.x, 0.0);
    assert_eq!(a.size, 2.0);
    assert_eq!(a.when_arrived, ());
}

#[test]
fn numbers_take_floats_and_compound_assignments() {
    let a = spawn("box");
    a.x = 1.0;
    a.x += 0.5;
    assert_eq!(a.x, 1.5);
    a.x *= 4.0;
    a.x -= 1.0;
    assert_eq!(a.x, 5.0);
    a.yaw = -0.5;
    a.scale *= 3.0;
    assert_eq!(a.scale, 3.0);
    a.tag = "hero";
    a.solid = true;
    a.when_arrived = || 1;
    assert_eq!(a.tag, "hero");
    let b = spawn("box");
    assert_eq!(b.scale, 1.0);
}

#[test]
fn find_actors_and_despawn() {
    let a = spawn("box");
    let b = spawn("box");
    b.tag = "b";
    let c = spawn("box");
    c.tag = "b";
    let first = find("").unwrap();
    first.tag = "found";
    assert_eq!(a.tag, "found");
    find("b").unwrap().x = 7.0;
    assert_eq!(b.x, 7.0);
    assert_eq!(c.x, 0.0);
    assert!(find("nobody").is_none());
    let before = actors();
    assert_eq!(before.len(), 3);
    assert!(despawn(a));
    assert!(!despawn(a));
    assert!(!despawn(5));
    assert!(!despawn("b"));
    assert!(!despawn(()));
    assert_eq!(actors().len(), 2);
    assert_eq!(before.len(), 3);
    a.x = 2.0;
    a.x += 1.0;
    assert_eq!(a.x, 3.0);
    assert!(find("found").is_none());
}

#[test]
fn shaders_and_textures_of_actors() {
    let a = spawn("box");
    a.shader = "grass";
    let grass = a.shader;
    assert!(grass >= 0);
    a.shader = "grass";
    assert_eq!(a.shader, grass);
    a.shader = ();
    assert_eq!(a.shader, -1);
    a.shader = 12;
    assert_eq!(a.shader, 12);
    assert_eq!(texture(()), -1);
    let hit = texture("hit");
    assert_eq!(texture("hit"), hit);
    a.texture = "hit";
    assert_eq!(a.texture, hit);
    a.texture = ();
    assert_eq!(a.texture, -1);
    assert_eq!(shader("", ""), grass + 1);
    assert_eq!(shader("", ""), grass + 1);
}

#[test]
fn meshes_build_models() {
    let m = Mesh::new();
    assert_eq!(m.vertex(0.0, 0.0, 0.0), 0);
    assert_eq!(m.vertex(2.0, 0.0, 0.0), 1);
    m.color(1.0, 0.0, 0.0);
    m.uv(1.5, -0.25);
    m.normal(0.0, 2.0, 0.0);
    assert_eq!(m.vertex(0.0, 3.0, 0.0), 2);
    assert_eq!(m.vertex(2.0, 3.0, 0.0), 3);
    m.quad(0, 1, 3, 2);
    m.triangle(0, 1, 2);
    let a = spawn(m);
    assert_eq!(a.size, 3.0);
    let set = instances(m);
    assert_eq!(set.size, 3.0);
    assert_eq!(Mesh::new().vertex(1.0, 1.0, 1.0), 0);
    assert_eq!(spawn(Mesh::new()).size, 1.0);
}

#[test]
fn textures_paint_and_clamp() {
    assert_eq!(Texture::new(0, -5).width(), 1);
    assert_eq!(Texture::new(0, -5).height(), 1);
    assert_eq!(Texture::new(10000, 3).width(), 4096);
    assert_eq!(Texture::new(10000, 3).height(), 3);
    let t = Texture::new(4, 4);
    t.set(1, 1, (0.5, 0.2, 1.0));
    t.set(4, 0, (0.5, 0.2, 1.0));
    t.fill((0.0, 0.0, 1.0));
    let id = texture(t);
    assert_eq!(texture(t), id);
    t.set(0, 0, (1.0, 1.0, 1.0));
    assert_eq!(texture(t), id);
    assert!(texture(Texture::new(1, 1)) != id);
}

#[test]
fn instance_sets() {
    let set = instances("box");
    assert_eq!(set.tag, "");
    assert_eq!(set.solid, false);
    assert_eq!(set.shader, -1);
    assert_eq!(set.texture, -1);
    assert_eq!(set.size, 2.0);
    set.tag = "trees";
    set.solid = true;
    set.shader = "grass";
    assert!(set.shader >= 0);
    set.texture = "hit";
    assert!(set.texture >= 0);
    assert!(despawn(set));
    assert!(!despawn(set));
    assert_eq!(set.tag, "trees");
    assert_eq!(instances("rig").size, 1.0);
}
)");
    // 7 is the number of #[test] functions in the script above and has to follow when one is added
    // or taken out.
    expect_mod_tests_pass(mods.folder.path(), "boxes", 7);
}

TEST(SpawnScripts, IdsModelSlotsAndTheirOwners) {
    Mods mods;
    // These actors take ids 1, 2 and 3. The boxes share model slot 0 and the rig gets slot 1.
    const Call two = run(mods, 0, "pub fn f() { [spawn(\"box\"), spawn(\"box\"), spawn(\"rig\")] }");
    ASSERT_EQ(two.error, "");
    // The same name from mod 1 loads that mod's own file into slot 2, and the actor takes id 4
    // from the counter both mods share.
    const Call other = run(mods, 1, "pub fn f() { spawn(\"box\") }");
    ASSERT_EQ(other.error, "");
    World& world = mods.world;
    ASSERT_EQ(world.actors.size(), 4u);
    EXPECT_EQ(actor_id(world.actors[0].value), 1u);
    EXPECT_EQ(actor_id(world.actors[1].value), 2u);
    EXPECT_EQ(actor_model(world.actors[0].value), actor_model(world.actors[1].value));
    EXPECT_NE(actor_model(world.actors[3].value), actor_model(world.actors[0].value));  // the other mod's own box
    // Four actors but three models: box and rig of mod 0, and box of mod 1.
    EXPECT_EQ(world.models.size(), 3u);
    EXPECT_EQ(world.actors[3].owner, 1u);

    const auto rig = read_object<Actor>(world.actors[2].value);
    EXPECT_EQ((*rig)->clips.size(), 2u);
    EXPECT_EQ((*rig)->clips[1].name, "walk");
    EXPECT_EQ((*rig)->clips[1].duration, 2.0);
    EXPECT_EQ((*rig)->bone_names, (std::vector<std::string>{"Hips", "Spine"}));
    const auto box = read_object<Actor>(world.actors[0].value);
    EXPECT_EQ((*box)->bone_names, std::vector<std::string>{"box"});
    EXPECT_EQ((*box)->top, 1.0);

    // Both models are loaded already, so this run adds instance sets without adding slots.
    const Call sets = run(mods, 0, "pub fn f() { [instances(\"rig\"), instances(\"box\")] }");
    ASSERT_EQ(sets.error, "");
    ASSERT_EQ(world.instance_sets.size(), 2u);
    const auto skinned = read_object<Instances>(world.instance_sets[0].value);
    // Sets and actors draw from one id counter: 1 to 4 went to the actors above, so the first set
    // gets 5.
    EXPECT_EQ((*skinned)->id, 5u);
    EXPECT_EQ((*skinned)->clips.size(), 2u);
    EXPECT_EQ((*skinned)->version, 1u);
    EXPECT_EQ((*skinned)->tint, glm::vec3(1.0f));
    EXPECT_TRUE((*read_object<Instances>(world.instance_sets[1].value))->clips.empty());

    // After its owner reloads, its actors are gone for every mod; handles kept elsewhere work.
    const rune::Value kept = world.actors[0].value;
    // Must come after the handle was copied above, since the World drops its own entries for mod 0
    // here.
    world.remove_mod(0);
    const Call left = run(mods, 1, "pub fn f() { actors().len() }");
    EXPECT_EQ(left.value.as_i64(), 1);
    // A removed mod's slots are marked free and stay in the list, because erasing slot 0 would
    // shift the index that mod 1's actor holds.
    EXPECT_TRUE(world.models[0].free);
    // The path cache loses mod 0's box and rig entries and keeps the one for mod 1's box. A stale
    // entry would send a later spawn to a freed slot.
    EXPECT_TRUE(world.model_paths.size() == 1);
    EXPECT_EQ(actor_id(kept), 1u);
    const Call again = run(mods, 0, "pub fn f() { spawn(\"box\") }");
    // Freed slots 0 and 1 are not filled again; the new model goes behind slot 2.
    EXPECT_EQ(actor_model(again.value), 3u);  // the file is loaded again
}

TEST(SpawnScripts, FollowAndDespawn) {
    Mods mods;
    // The three functions cover a followed actor that is despawned, one that stays, and a follow
    // of the unit value.
    const std::string script = R"(
pub fn f() { let a = spawn("box"); follow(a); despawn(a); a }
pub fn g() { let a = spawn("box"); follow(a); a }
pub fn h() { follow(()); }
)";
    // Despawning the followed actor has to clear the follow as well, even though the script still
    // returns the handle.
    run(mods, 0, script, "f");
    EXPECT_FALSE(mods.world.camera_follow);
    const Call followed = run(mods, 0, script, "g");
    ASSERT_TRUE(mods.world.camera_follow);
    // The owner is the mod that called follow, which is what remove_mod goes by further down.
    EXPECT_EQ(mods.world.camera_follow->owner, 0u);
    run(mods, 1, script, "h");  // any value is stored; only an actor is followed
    ASSERT_TRUE(mods.world.camera_follow && mods.world.camera_follow->actor);
    // With a stored value that is no actor, the camera's target is the origin.
    EXPECT_EQ(mods.world.camera.target_point(mods.world), glm::vec3(0));
    // Id 1 went to the actor despawned by the first run, and ids are not given back.
    EXPECT_EQ(actor_id(followed.value), 2u);
    // The camera aims at the followed actor's own size, not the model's.
    run(mods, 0, "pub fn f() { let a = spawn(\"box\"); a.y = 1.0; a.scale = 2.0; follow(a); }");
    // The aim is 0.3 of the scaled height above the actor's y: size 2.0 times scale 2.0 is 4.0, so
    // 1.0 + 1.2 = 2.2.
    EXPECT_FLOAT_EQ(mods.world.camera.target_point(mods.world).y, 1.0f + 0.3f * 2.0f * 2.0f);
    // The last follow came from mod 0 and replaced mod 1's, so removing mod 0 clears it.
    mods.world.remove_mod(0);
    EXPECT_FALSE(mods.world.camera_follow);
}

// Every message of spawning and of the model, shader and texture arguments, once each.
TEST(SpawnScripts, FailureMessages) {
    Mods mods;
    // Has the right extension but cannot be parsed, so it gets past the name lookup and fails in
    // the loader.
    write_text(mods.folder / "boxes/broken.glb", "glTF not really");
    // There is no wave.frag beside it, so a pair naming both files fails on the second one.
    write_text(mods.folder / "boxes/wave.vert", "void main() {}\n");
    write_text(mods.folder / "boxes/text.png", "plain text");
    const std::string panic = "Panicked: ";
    // An empty message marks the case that the script engine refuses while converting arguments.
    // Its text is longer than the part of interest, so the loop searches for that part there and
    // compares the other cases exactly.
    struct Case {
        std::string body, message;
    } cases[] = {
        {"spawn(1)", "expected a model name like \"fox\", a file like \"Fox.glb\", or a Mesh"},
        {"instances(1.5)", "expected a model name like \"fox\", a file like \"Fox.glb\", or a Mesh"},
        {"spawn(\"fox\")", "no fox.glb/.gltf in this mod; another mod's is written \"pack/fox\", a built-in one's "
                           "\"@morvic/pack/fox\""},
        {"spawn(\"../fox.glb\")", "asset path ../fox.glb must be a relative path inside mods/ (no '..' or absolute paths)"},
        {"spawn(\"missing.glb\")", "reading " + mods.path("boxes/missing.glb") + ": No such file or directory"},
        {"shader(1.5, \"\")", ""},
        {"let a = spawn(\"box\"); a.shader = 1.5", "shader takes a name like \"grass\" (grass.vert / grass.frag), or "
                                                   "an id from shader(..)"},
        {"let a = spawn(\"box\"); a.shader = \"rock\"",
         "no shader called rock: no rock.vert or rock.frag in this mod (another mod's is \"pack/rock\")"},
        {"shader(\"wave.vert\", \"wave.frag\")", "reading " + mods.path("boxes/wave.frag") + ": No such file or directory"},
        {"shader(\"/wave.vert\", \"\")",
         "asset path /wave.vert must be a relative path inside mods/ (no '..' or absolute paths)"},
        {"texture(1.5)", "texture takes an image name like \"bark\", a Texture, or an id from texture(..)"},
        {"let a = spawn(\"box\"); a.texture = \"text\"",
         "loading " + mods.path("boxes/text.png") + ": not a PNG or JPEG image"},
        {"Mesh::new().triangle(0, 1, 2)", "mesh vertex index 0 out of range (mesh has 0 vertices)"},
    };
    for (const Case& c : cases) {
        const Call call = run(mods, 0, "pub fn f() { " + c.body + " }");
        if (c.message.empty()) {
            EXPECT_TRUE(call.error.find("(`vert` takes a string, not a float): Expected type `::std::string::String` but found `::std::f64`") != std::string::npos) << call.error;
            continue;
        }
        EXPECT_EQ(call.error, panic + c.message) << c.body;
    }
    const Call broken = run(mods, 0, "pub fn f() { spawn(\"broken\") }");
    // The prefix alone is compared, since what follows the path is the parser's own wording.
    EXPECT_TRUE(broken.error.starts_with(panic + "reading " + mods.path("boxes/broken.glb") + ": ")) << broken.error;

    // A refused write keeps the field; the engine refuses a wrong kind and a missing protocol.
    const std::string actor = "let a = spawn(\"box\"); a.x = 2.0; ";
    // An integer is refused for a float field, /= is refused although +=, -= and *= work on x, and
    // time can be read from a script but not set. A shader or texture takes a name or an integer
    // id, so a float fails for both.
    for (const char* write : {"a.x = 1;", "a.x /= 2.0;", "a.tag = 5;", "a.solid = 1;", "a.time = 1.0;", "a.top = 1.0;",
                              "a.shader = 1.5;", "a.texture = 2.5;"}) {
        const Call refused = run(mods, 0, "pub fn f() { " + actor + write + " }");
        EXPECT_FALSE(refused.error.empty()) << write;
    }
    // The counterpart that must succeed: an integer is stored as the shader id just as given, and
    // x keeps the 2.0 written before it.
    const Call kept = run(mods, 0, "pub fn f() { " + actor + " a.shader = 3; a }");
    ASSERT_EQ(kept.error, "");
    EXPECT_EQ((*read_object<Actor>(kept.value))->shader, 3);
    EXPECT_EQ((*read_object<Actor>(kept.value))->x, 2.0);

    // A refused model argument takes no id; a cached id whose slot holds no model takes one.
    const uint64_t before = mods.world.next_id;
    (void)run(mods, 0, "pub fn f() { spawn(\"fox\") }");
    // The model argument is resolved before an id is drawn, so a name that finds nothing leaves
    // the counter alone.
    EXPECT_EQ(mods.world.next_id, before);
    // Appends a slot with a null model for the path cache to point at.
    mods.world.models.push_back({0, nullptr, true, {}});
    // Without this the name "box" could still resolve to the good slot it was given earlier, and
    // the path entry changed below would not be consulted.
    mods.world.model_names.clear();
    mods.world.model_paths[{0, mods.path("boxes/box.glb")}] = mods.world.models.size() - 1;
    const Call empty = run(mods, 0, "pub fn f() { instances(\"box\") }");
    EXPECT_EQ(empty.error, panic + "no model with id " + std::to_string(mods.world.models.size() - 1));
    // Here the name did resolve, so the id was drawn before the empty slot was noticed, and it is
    // not returned.
    EXPECT_EQ(mods.world.next_id, before + 1);
}

// What a mod makes natively (pixels, models) counts against its memory budget like its values,
// so a lowered budget stops the call that passes it with the budget's message.
TEST(SpawnScripts, ModelsAndTexturesPastTheMemoryBudgetFailTheCall) {
    Mods mods;
    write_png(mods.folder / "boxes/wide.png", 8000);  // 32,000 bytes of pixels, twice that while decoding
    // The prefix "Panicked: " is 10 characters long. The wide.png case cuts it off with
    // substr(10), because there the budget's message stands inside the loader's own.
    const std::string over = "Panicked: Out of memory: script values exceeded the limit of `60000` bytes";
    // The limit falls between the cases: one 100 by 100 texture is 40,000 bytes and fits, but with
    // its copy it is 80,000. Ten textures of 50 by 100 would be 200,000 bytes together, so that
    // loop passes only if each 20,000 is released before the next ones need the room.
    struct Case {
        std::string body, error;
    } cases[] = {
        {"spawn(\"box\")", ""},
        {"texture(\"hit\")", ""},
        {"texture(\"wide\")", "Panicked: loading " + mods.path("boxes/wide.png") + ": " + over.substr(10)},
        {"Texture::new(200, 100)", over},  // 80,000 bytes
        {"texture(Texture::new(100, 100))", over},  // the World's copy counts too
        {"for i in 0..10 { let t = Texture::new(50, 100); } Texture::new(50, 100)", ""},  // each given back
        {"let m = Mesh::new(); for i in 0..1000 { m.vertex(0.0, 0.0, 0.0); } spawn(m)", over},
    };
    for (const Case& c : cases) {
        // Made anew in each round so that one case's use does not count against the next. It is
        // set before run, so compiling the script falls under it too, and it outlives the returned
        // value, which is declared after it.
        rune::memory::Scope budget(60000);
        const Call call = run(mods, 0, "pub fn f() { " + c.body + " }");
        EXPECT_EQ(call.error, c.error) << c.body;
    }
}
