// Instance sets and shader uniforms from scripts: a fixture mod run by the test runner for what
// a script can see of a set, and scripts lent a World of the test's making for what only the
// stored records show (the 32-byte records, `anim`, `version`, the uniform lists).
#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/world/actor.h"
#include "engine/world/api/root_module.h"
#include "engine/world/native_handles.h"
#include "engine/world/script_access.h"
#include "gltf_builder.h"
#include "mod_tests.h"
#include "script_host.h"
#include "temp_folder.h"
#include "modui/ui_module.h"

namespace fs = std::filesystem;
using namespace engine::world;

namespace {

// A triangle without a skin whose one node turns in the clip "spin": the set still takes it.
void write_spinner(const fs::path& folder, const std::string& name) {
    render_test::GltfBuilder b;
    const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}}}}}});
    b.node({{"name", "blade"}, {"mesh", 0}});
    const int times = b.floats({0, 1}, "SCALAR");
    // Quaternions in the order x, y, z, w: from no turn to a quarter turn about the y axis, as
    // 0.7071 is both the sine and the cosine of 45 degrees.
    const int turns = b.floats({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f}, "VEC4");
    b.json["animations"] = {{{"name", "spin"},
                             {"samplers", {{{"input", times}, {"output", turns}}}},
                             {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}}}}}};
    b.write_glb(folder, name);
}

// One mod "herd" with a box and a rig whose clips are "walk" (2 s) and "Run" (1 s).
struct Herd {
    TempFolder folder;
    World world;
    Herd() {
        fs::create_directories(folder / "herd");
        render_test::write_box(folder / "herd", "box.glb");
        render_test::write_rig(folder / "herd", "rig.glb", {{"walk", 2.0f}, {"Run", 1.0f}});
        write_spinner(folder / "herd", "spinner.glb");
        // Scripts run with this World act as the mod "herd", so a plain "box" or "rig" names a
        // model in its folder.
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
        world.folders.running_mod = folder / "herd";
    }
    // Binary mode keeps the script's line ends as they are, and the temporary stream is closed at
    // the end of the statement, so the whole text is written out before a test runner reads it. A
    // second call replaces the first script.
    void write(const std::string& text) { std::ofstream(folder / "herd/mod.rn", std::ios::binary) << text; }
};

// `f` of `script`: its value, or its error's text.
std::expected<rune::Value, std::string> call(Herd& herd, const std::string& script, const std::string& f = "f") {
    // The script is loaded anew for each call, but the World is the caller's: sets made by one
    // call are still listed in it at the next.
    ScriptHost host(script);
    return host.call(herd.world, f);
}

// Nothing is checked: `value` must hold an instance set. The reference points into the script
// object, so the caller has to keep that object alive while using it; later changes by scripts or
// a tick show through the reference.
const Instances& set_of(const rune::Value& value) { return **read_object<Instances>(value); }

// Record `i` covers the floats from 8 * i up to 8 * i + 8, so record 1 is floats 8 to 15. The
// order is x, y, z, yaw, scale, red, green, blue. `i` must be below the number of instances, as no
// range is checked.
std::vector<float> record(const Instances& set, std::size_t i) {
    return {set.data.begin() + long(i * 8), set.data.begin() + long(i * 8 + 8)};
}

}  // namespace

TEST(InstanceScripts, AFixtureModsOwnTestsPass) {
    Herd herd;
    // Of instances at x = 1, 2, 3, removing index 0 leaves 3, 2. `remove_within` measures on x and
    // z only and includes the edge: with radius 1, (1, 100, 0) and (0, 0, -1) lie at exactly 1 and
    // (0.6, -7, 0.6) at about 0.85, so three go and the one at 1.5 stays. A radius of -1.5 then
    // takes that one, so the sign does not count, while NaN removes nothing. `play_all` succeeds
    // on an empty set if the model has the clip; `play` needs a valid index.
    herd.write(R"(
#[test]
fn a_new_set_has_the_creation_values() {
    let set = instances("box");
    assert_eq!(set.len(), 0);
    assert_eq!(set.tag, "");
    assert_eq!(set.solid, false);
    assert_eq!(set.shader, -1);
    assert_eq!(set.texture, -1);
    assert_eq!(set.size, 2.0);
    assert_eq!(set.clips().len(), 0);
    assert_eq!(instances("rig").clips(), ["walk", "Run"]);
    assert_eq!(instances("spinner").clips(), ["spin"]);
}

#[test]
fn positions_of_valid_indexes_only() {
    let set = instances("box");
    set.add((1.0, 2.0, 3.0), 0.5, 2.0);
    assert_eq!(set.len(), 1);
    assert_eq!(set.position(0), Some((1.0, 2.0, 3.0)));
    assert!(set.position(1).is_none());
    assert!(set.position(-1).is_none());
    set.move_to(0, (4.0, 5.0, 6.0), 1.0);
    set.move_to(1, (9.0, 9.0, 9.0), 1.0);
    assert_eq!(set.position(0), Some((4.0, 5.0, 6.0)));
    assert_eq!(set.position(1), None);
}

#[test]
fn the_last_instance_takes_a_removed_index() {
    let set = instances("box");
    set.add((1.0, 0.0, 0.0), 0.0, 1.0);
    set.add((2.0, 0.0, 0.0), 0.0, 1.0);
    set.add((3.0, 0.0, 0.0), 0.0, 1.0);
    set.remove(5);
    set.remove(-1);
    assert_eq!(set.len(), 3);
    set.remove(0);
    assert_eq!(set.len(), 2);
    assert_eq!(set.position(0), Some((3.0, 0.0, 0.0)));
    assert_eq!(set.position(1), Some((2.0, 0.0, 0.0)));
    set.remove(1);
    assert_eq!(set.len(), 1);
    assert_eq!(set.position(0), Some((3.0, 0.0, 0.0)));
}

#[test]
fn remove_within_a_ground_circle() {
    let set = instances("box");
    set.add((1.0, 100.0, 0.0), 0.0, 1.0);
    set.add((0.0, 0.0, 1.5), 0.0, 1.0);
    set.add((0.6, -7.0, 0.6), 0.0, 1.0);
    set.add((0.0, 0.0, -1.0), 0.0, 1.0);
    assert_eq!(set.remove_within(0.0, 0.0, 1.0), 3);
    assert_eq!(set.position(0), Some((0.0, 0.0, 1.5)));
    assert_eq!(set.remove_within(0.0, 0.0, 1.0), 0);
    assert_eq!(set.remove_within(f64::NAN, 0.0, 10.0), 0);
    assert_eq!(set.remove_within(0.0, 0.0, f64::NAN), 0);
    assert_eq!(set.remove_within(0.0, 0.0, -1.5), 1);
    assert_eq!(set.len(), 0);
    set.add((2.0, 0.0, 3.0), 0.0, 1.0);
    assert_eq!(set.remove_within(2.0, 3.0, 0.0), 1);
}

#[test]
fn clips_match_exactly_and_play_on_each_instance() {
    let set = instances("rig");
    assert!(set.play_all("walk"));
    assert!(!set.play_all("Walk"));
    assert!(!set.play(0, "walk"));
    set.add((0.0, 0.0, 0.0), 0.0, 1.0);
    assert!(!set.play(0, "Walk"));
    assert!(set.play(0, "walk"));
    assert!(set.play(0, "walk"));
    assert!(set.play(0, "Run"));
    assert!(!set.play(1, "Run"));
    assert!(!set.play(0, "run"));
    assert!(!instances("box").play_all("walk"));
}

#[test]
fn tint_colours_later_additions_only() {
    let set = instances("box");
    set.add((0.0, 0.0, 0.0), 0.0, 1.0);
    set.tint(1.0, 0.0, 0.0);
    set.add((0.0, 0.0, 0.0), 0.0, 1.0);
    assert_eq!(set.len(), 2);
}

#[test]
fn a_despawned_set_still_answers() {
    let set = instances("box");
    set.add((0.0, 0.0, 0.0), 0.0, 1.0);
    assert!(despawn(set));
    assert_eq!(set.len(), 1);
    set.add((1.0, 0.0, 0.0), 0.0, 1.0);
    assert_eq!(set.len(), 2);
    set.clear();
    assert_eq!(set.len(), 0);
}

#[test]
fn uniforms_take_any_list() {
    let set = instances("box");
    set.uniform("u_a", [1, 0.5, "x", [2.0], (), true]);
    set.uniform_array("u_arr", []);
    let a = spawn("box");
    a.uniform("u_a", []);
    a.uniform_array("u_arr", [1.0, 2.0, 3.0, 4.0, 5.0]);
}
)");
    // The 8 is the number of #[test] functions in the script above; the two have to change
    // together.
    expect_mod_tests_pass(herd.folder.path(), "herd", 8);
}

TEST(InstanceScripts, RecordsAnimationAndVersion) {
    Herd herd;
    // Order matters in `f`: the tint is set between the additions, so the first record stays
    // white, and the clip is changed last, so the 100 seconds set before are dropped. The other
    // functions each pass one argument that does not fit: integers are not turned into floats, a
    // pair is not a position, a float is not an index, and the number in `huge_index` is beyond
    // the signed 64-bit range.
    const std::string script = R"(
pub fn f() {
    let set = instances("rig");
    set.add((1.0, 2.0, 3.0), 0.5, 2.0);
    set.tint(1.0, 0.0, 0.25);
    set.add((0.1, 0.0, 0.0), -1.0, 0.0);
    set.set_speed(1, -2.0);
    set.set_time(1, 100.0);
    set.play(1, "Run");
    set
}
pub fn bad_position() { let set = instances("box"); set.add((1, 2, 3), 0.5, 2.0); }
pub fn short_position() { instances("box").add((1.0, 2.0), 0.5, 2.0) }
pub fn integer_yaw() { instances("box").add((1.0, 2.0, 3.0), 0, 2.0) }
pub fn float_index() { instances("box").remove(0.0) }
pub fn huge_index() { let set = instances("box"); set.add((0.0, 0.0, 0.0), 0.0, 1.0); set.remove(18446744073709551615u64); }
)";
    const auto value = call(herd, script);
    ASSERT_TRUE(value) << value.error();
    const Instances& set = set_of(*value);
    static_assert(sizeof(float) * Instances::kRecordFloats == 32);
    ASSERT_EQ(set.data.size(), 16u);
    EXPECT_EQ(record(set, 0), (std::vector<float>{1, 2, 3, 0.5f, 2, 1, 1, 1}));
    EXPECT_EQ(record(set, 1), (std::vector<float>{0.1f, 0, 0, -1, 0, 1, 0, 0.25f}));
    EXPECT_EQ(set.version, 3u);  // two additions; tint and the animation setters leave it
    ASSERT_EQ(set.anim.size(), 2u);
    EXPECT_EQ(set.anim[0].clip, 0.0f);
    EXPECT_EQ(set.anim[0].speed, 1.0f);
    // Clips are stored by their place in the model's list, as a float: "walk" is 0 and "Run" is 1.
    EXPECT_EQ(set.anim[1].clip, 1.0f);
    EXPECT_EQ(set.anim[1].time, 0.0f);  // a new clip starts from its beginning
    EXPECT_EQ(set.anim[1].speed, -2.0f);

    // The engine refuses a wrongly typed argument before anything changes.
    for (const char* f : {"bad_position", "short_position", "integer_yaw", "float_index", "huge_index"}) {
        // `instances("box")` has already listed a new set in the World when the bad call is
        // refused, so the set made by this call is found at the old size of the list.
        const std::size_t before = herd.world.instance_sets.size();
        const auto refused = call(herd, script, f);
        ASSERT_FALSE(refused) << f;
        EXPECT_NE(refused.error().find("Bad argument #"), std::string::npos) << f << ": " << refused.error();
        const Instances& made = set_of(herd.world.instance_sets[before].value);
        // In `huge_index` one valid addition comes before the refused removal, so its record of 8
        // floats must still be there; the others never get as far as storing one.
        EXPECT_EQ(made.data.size(), std::string_view(f) == "huge_index" ? 8u : 0u) << f;
    }
    EXPECT_NE(call(herd, script, "bad_position").error().find("(f64, f64, f64)"), std::string::npos);
}

TEST(InstanceScripts, VersionCountsEveryWriteOfData) {
    Herd herd;
    ScriptHost host(R"(
pub fn make() { instances("rig") }
pub fn three(set) { for x in [1.0, 2.0, 3.0] { set.add((x, 0.0, 0.0), 0.0, 1.0); } }
pub fn remove(set, i) { set.remove(i) }
pub fn within(set, r) { set.remove_within(0.0, 0.0, r) }
pub fn move_to(set, i) { set.move_to(i, (3.0, 0.0, 0.0), 0.0) }
pub fn clear(set) { set.clear() }
pub fn others(set) {
    set.play(0, "walk"); set.play_all("Run"); set.set_time(0, 1.0); set.set_speed(0, 2.0);
    set.tint(0.0, 0.0, 0.0); set.uniform("u", [1.0]); set.uniform_array("v", [1.0]);
    set.tag = "herd"; set.solid = true; set.shader = 3; set.texture = 4;
}
)");
    auto made = host.call(herd.world, "make");
    ASSERT_TRUE(made) << made.error();
    const rune::Value set_value = *made;
    const Instances& set = set_of(set_value);
    // `expected` is the total so far, not an increase, so the steps depend on their order. The set
    // is put in front of the other arguments each time.
    auto step = [&](const char* f, std::vector<rune::Value> args, uint64_t expected) {
        args.insert(args.begin(), set_value);
        const auto r = host.call(herd.world, f, std::move(args));
        ASSERT_TRUE(r) << f << ": " << r.error();
        EXPECT_EQ(set.version, expected) << f;
    };
    EXPECT_EQ(set.version, 1u);
    step("clear", {}, 2);  // also on an empty set
    step("three", {}, 5);
    // Clips, times, speeds, uniforms and the set's own fields are not part of `data`, and the tint
    // only reaches it with a later addition, so none of them counts.
    step("others", {}, 5);
    step("remove", {rune::Value::i64(5)}, 5);
    step("remove", {rune::Value::i64(-1)}, 5);
    step("move_to", {rune::Value::i64(3)}, 5);
    step("move_to", {rune::Value::i64(2)}, 6);  // the same values still count
    step("within", {rune::Value::f64(0.5)}, 6);
    step("within", {rune::Value::f64(std::nan(""))}, 6);
    step("within", {rune::Value::f64(2.0)}, 7);  // removes two, one step
    // Only the instance at x = 3 is left; `anim` keeps one entry for each record in `data`, so
    // both shrink together.
    EXPECT_EQ(set.data.size(), 8u);
    EXPECT_EQ(set.anim.size(), 1u);
    step("remove", {rune::Value::i64(0)}, 8);
    herd.world.tick(0.5);
    EXPECT_EQ(set.version, 8u);
}

TEST(InstanceScripts, TheTickWrapsClipTimesOfListedSets) {
    Herd herd;
    // Each instance of the first set is one case, and the order of its calls is part of it:
    // instance 2 changes its clip before setting the time, as a new clip would reset the time to
    // 0, while instance 4 plays the clip it already has, which leaves its time alone.
    const std::string script = R"(
pub fn f() {
    let set = instances("rig");
    for i in 0..7 { set.add((0.0, 0.0, 0.0), 0.0, 1.0); }
    set.set_time(0, 100.0);
    set.set_speed(1, -1.0);
    set.play(2, "Run");
    set.set_time(2, 0.75);
    set.set_speed(3, 0.0);
    set.set_time(3, 1.25);
    set.set_time(4, 1.0);
    set.play(4, "walk");
    [set, instances("box"), instances("rig")]
}
)";
    const auto value = call(herd, script);
    ASSERT_TRUE(value) << value.error();
    const auto sets = rune::read_items(*value);
    ASSERT_TRUE(sets);
    const rune::Value rig = (*sets)[0], box = (*sets)[1], gone = (*sets)[2];
    {
        // A set whose model has no clips keeps time 0.
        const auto held = write_object<Instances>(box);
        (**held).data.assign(8, 0.0f);
        (**held).anim.assign(1, {0.0f, 5.0f, 1.0f});
    }
    {
        // Speeds no number can follow hold the clip where it is.
        const auto held = write_object<Instances>(rig);
        (**held).anim[5] = {0.0f, 0.75f, std::numeric_limits<float>::quiet_NaN()};
        (**held).anim[6] = {0.0f, 0.75f, -std::numeric_limits<float>::infinity()};
    }
    {
        // Clip 0 lasts 2 seconds, so a tick would turn 5 into (5 + 0.5) mod 2 = 1.5; an unchanged
        // 5 shows that the set was passed over.
        auto held = write_object<Instances>(gone);
        (**held).anim.assign(1, {0.0f, 5.0f, 1.0f});
        (**held).data.assign(8, 0.0f);
    }
    // The script made this set last, so it is the last one listed; the values held here keep it
    // alive.
    herd.world.instance_sets.pop_back();  // despawned: no longer ticked
    herd.world.tick(0.5);
    const Instances& set = set_of(rig);
    EXPECT_FLOAT_EQ(set.anim[0].time, 0.5f);   // (100 + 0.5) mod 2
    // 0 - 0.5 = -0.5, and adding the 2 seconds of "walk" gives 1.5.
    EXPECT_FLOAT_EQ(set.anim[1].time, 1.5f);   // backwards from 0 wraps to the end
    EXPECT_FLOAT_EQ(set.anim[2].time, 0.25f);  // "Run" is one second long
    EXPECT_FLOAT_EQ(set.anim[3].time, 1.25f);  // speed 0 holds it
    EXPECT_FLOAT_EQ(set.anim[4].time, 1.5f);   // the same clip runs on from its time
    // Compared exactly: a speed that is not finite must leave the time untouched, since a NaN once
    // stored would stay NaN in every later sum.
    EXPECT_EQ(set.anim[5].time, 0.75f);
    EXPECT_EQ(set.anim[6].time, 0.75f);
    EXPECT_EQ(set.version, 8u);
    // The 5 written above is put back to 0, as the box has no clip to measure it against.
    EXPECT_EQ(set_of(box).anim[0].time, 0.0f);
    EXPECT_EQ(set_of(gone).anim[0].time, 5.0f);
}

// The list that `uniform` and `uniform_array` build, the same for actors and sets.
TEST(UniformScripts, StoredFloatsKindsAndPlaces) {
    Herd herd;
    using Kind = UniformValue::Kind;
    struct Case {
        const char* call;
        Kind kind;
        std::vector<float> floats;
    };
    // `uniform` keeps at most four values and does not pad, so two stay two; `uniform_array` keeps
    // all of them and fills up with zeros to a multiple of four, so five become eight. What is not
    // a number becomes 0 in its place instead of being skipped, so ["red", 2.0] gives 0, 2.
    // Integers are converted, but only within the signed 64-bit range: 18446744073709551615 gives
    // 0, while 9223372036854775807 gives about 9.22e18. An empty list is still stored, as an entry
    // without values.
    const std::vector<Case> cases = {
        {"uniform(\"u\", [1, 0.5])", Kind::Floats, {1.0f, 0.5f}},
        {"uniform(\"u\", [1.0, 2.0, 3.0, 4.0, 5.0])", Kind::Floats, {1, 2, 3, 4}},
        {"uniform(\"u\", [\"red\", 2.0])", Kind::Floats, {0, 2}},
        {"uniform(\"u\", [true, (), [1.0], #{a: 1.0}, 'c', 0.1])", Kind::Floats, {0, 0, 0, 0}},
        {"uniform(\"u\", [18446744073709551615u64, -9223372036854775807, 9223372036854775807u64])", Kind::Floats,
         {0.0f, -9.223372e18f, 9.223372e18f}},
        {"uniform(\"u\", [])", Kind::Floats, {}},
        {"uniform_array(\"u\", [1.0, 2.0, 3.0, 4.0, 5.0])", Kind::Vec4Array, {1, 2, 3, 4, 5, 0, 0, 0}},
        {"uniform_array(\"u\", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0])", Kind::Vec4Array, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"uniform_array(\"u\", [])", Kind::Vec4Array, {}},
    };
    for (const char* make : {"spawn(\"box\")", "instances(\"box\")"})
        for (const Case& c : cases) {
            // Doubled braces stand for single ones in the result. Braces inside `c.call`, as in
            // `#{a: 1.0}`, need no doubling, since fmt does not read inserted text as format.
            const auto value = call(herd, fmt::format("pub fn f() {{ let o = {}; o.{}; o }}", make, c.call));
            ASSERT_TRUE(value) << make << "." << c.call << ": " << value.error();
            const Uniforms& list = read_object<Actor>(*value) ? (**read_object<Actor>(*value)).uniforms
                                                              : set_of(*value).uniforms;
            ASSERT_EQ(list.size(), 1u) << c.call;
            EXPECT_EQ(list.entries()[0].name, "u");
            EXPECT_EQ(list.entries()[0].value.kind, c.kind) << c.call;
            EXPECT_EQ(list.entries()[0].value.floats, c.floats) << make << "." << c.call;
        }

    // Five calls with three names: a repeated name overwrites its entry in place, kind included,
    // so "A" stays first; "a" differs from "A" in case and gets an entry of its own.
    const auto value = call(herd, R"(
pub fn f() {
    let o = instances("box");
    o.uniform("A", [1.0]);
    o.uniform("B", [2.0]);
    o.uniform("a", [3.0]);
    o.uniform("A", [4.0, 5.0]);
    o.uniform_array("B", [6.0]);
    o
}
)");
    ASSERT_TRUE(value) << value.error();
    const Uniforms& list = set_of(*value).uniforms;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.entries()[0].name, "A");
    EXPECT_EQ(list.entries()[0].value.floats, (std::vector<float>{4, 5}));
    EXPECT_EQ(list.entries()[1].name, "B");
    EXPECT_EQ(list.entries()[1].value.kind, Kind::Vec4Array);
    EXPECT_EQ(list.entries()[1].value.floats, (std::vector<float>{6, 0, 0, 0}));
    EXPECT_EQ(list.entries()[2].name, "a");
    for (const char* f : {"not_a_list", "not_a_name"}) {
        const auto refused = call(herd, "pub fn not_a_list() { instances(\"box\").uniform(\"u\", (1.0, 2.0)) }\n"
                                        "pub fn not_a_name() { spawn(\"box\").uniform_array(1, [1.0]) }", f);
        ASSERT_FALSE(refused) << f;
        EXPECT_NE(refused.error().find("Bad argument #"), std::string::npos) << refused.error();
    }
}

// The methods as the root module registers them: order, argument names and doc lines.
TEST(InstanceScripts, RegisteredMethodsInOrder) {
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    struct Row {
        std::string path;
        std::vector<std::string> args;
        std::vector<std::string> docs;
    };
    const std::string array_doc = " Sets a `vec4 name[N]` uniform from a flat list (x0, y0, z0, w0, x1, ...).";
    const std::vector<Row> expected = {
        {"Instances::add", {"self", "pos", "yaw", "scale"}, {" `set.add((x, y, z), yaw, scale)`"}},
        {"Instances::tint", {"self", "r", "g", "b"}, {" Color multiplier applied to instances added after this call."}},
        {"Instances::clear", {"self"}, {" Removes every instance. Returns ()."}},
        {"Instances::len", {"self"}, {" How many instances the set holds (an integer)."}},
        {"Instances::position", {"self", "i"}, {" Position of instance `i` as `(x, y, z)`."}},
        {"Instances::remove", {"self", "i"},
         {" Removes instance `i`; the last instance takes its index (iterate backwards when removing)."}},
        {"Instances::remove_within", {"self", "x", "z", "radius"},
         {" Removes every instance within `radius` of (x, z) on the ground plane; returns how many."}},
        {"Instances::uniform", {"self", "name", "values"},
         {" Sets a uniform for this set's shader: 1-4 floats -> float/vec2/vec3/vec4."}},
        {"Instances::uniform_array", {"self", "name", "values"}, {array_doc}},
        {"Instances::move_to", {"self", "i", "pos", "yaw"}, {" Moves instance `i`."}},
        {"Instances::play", {"self", "i", "name"},
         {" Plays a clip on instance `i` (rigged models only). Each instance animates independently."}},
        {"Instances::play_all", {"self", "name"}, {" Plays a clip on every instance."}},
        {"Instances::set_speed", {"self", "i", "speed"}, {" Playback speed of instance `i`'s animation."}},
        {"Instances::set_time", {"self", "i", "time"},
         {" Jumps instance `i`'s animation to `time` seconds (useful to desync a herd)."}},
        {"Instances::clips", {"self"}, {" The names of the model's animation clips: a list of strings."}},
        {"Actor::uniform", {"self", "name", "values"},
         {" Sets a uniform for this actor's shader: 1-4 floats -> float/vec2/vec3/vec4."}},
        {"Actor::uniform_array", {"self", "name", "values"}, {array_doc}},
    };
    std::vector<Row> found;
    for (const rune::Module::Item& item : root->items()) {
        const bool ours = item.path.starts_with("Instances::") || item.path.starts_with("Actor::uniform");
        if (ours && item.entry && !item.path.contains("$"))
            found.push_back({item.path, item.entry->arg_names, item.entry->docs});
    }
    std::vector<Row> actor, sets;
    // Splitting by type and joining sets before actors makes the check independent of which type
    // was registered first, while the order within each type still counts.
    for (const Row& row : found) (row.path.starts_with("Actor") ? actor : sets).push_back(row);
    sets.insert(sets.end(), actor.begin(), actor.end());
    // The loop below indexes both lists, so it must not run when they differ in length.
    ASSERT_EQ(sets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sets[i].path, expected[i].path);
        EXPECT_EQ(sets[i].args, expected[i].args) << expected[i].path;
        EXPECT_EQ(sets[i].docs, expected[i].docs) << expected[i].path;
    }
}
