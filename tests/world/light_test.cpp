// The Light handle from scripts compiled against the app's context, lent a World of the test's
// making: what each call stores in the lighting record, which mod it records as the last
// setter, and what a leaving mod takes with it. Scripts cannot read the record, so these
// tests read it here; the messages scripts see are checked by the `lights` fixture mod.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/world/api/root_module.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "rune/native_entry.h"
#include "rune/value_helpers.h"
#include "script_host.h"
#include "temp_folder.h"
#include "modui/ui_module.h"

using namespace engine::world;

namespace {

// One World shared by the mods 0 to 2 of one mods folder; mod 0 ("sky") has an image.
struct Lit {
    // Declared before `world`, so the folder is created first and deleted last: the World never
    // outlives the files its paths point to.
    TempFolder folder;
    World world;
    Lit() {
        for (const char* mod : {"sky", "lamps", "third"}) std::filesystem::create_directories(folder / mod);
        // 4 wide, 2 high, 4 bytes a pixel, so 32 bytes in total. The stride of 16 passed below is
        // one row, 4 * 4.
        std::vector<uint8_t> pixels(4 * 2 * 4, 200);
        stbi_write_png((folder / "sky/dawn.png").c_str(), 4, 2, 4, pixels.data(), 16);
        // A file with the right extension but no image data, so a load by mod 1 finds it and then
        // fails while decoding.
        folder.write("lamps/broken.png", "not an image");
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
    }
    // Runs `body` as the whole function of a script of mod `mod`: "" or the error's text.
    std::string run(ModIndex mod, const std::string& body) {
        // In the order of the mod indices and of the folders made above. `mod` indexes this array
        // directly, so it must be 0 to 2.
        static const char* names[] = {"sky", "lamps", "third"};
        world.current_mod = mod;
        world.folders.running_mod = folder / names[mod];
        // The script host is new on each run while the World stays, so what carries over from one
        // run to the next is the World's record and not script variables.
        ScriptHost host("pub fn f() {\n" + body + "\n}\n");
        // Success maps to the empty string, so tests compare with "" both ways: equal for an
        // accepted call, unequal for a refused one.
        const auto result = host.call(world, "f");
        return result ? "" : result.error();
    }
    const Lighting& lighting() const { return world.lighting; }
};

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN match itself, neither of which == on
// floats does.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Exact comparison of three floats, shown as decimals when they differ.
void expect_bits(glm::vec3 got, glm::vec3 want, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bits(got[i]), bits(want[i])) << what << " component " << i << ": " << got[i] << " vs " << want[i];
}

// Every lighting field but the point lights and the last setter, for whole-record comparisons.
struct Snapshot {
    // The fourth component carries a separate setting: sun intensity, then the values `ambient`
    // and `rim` write for sky and ground, then fog density.
    glm::vec4 sun, sky, ground, fog;
    glm::vec3 dir;
    // An index into the World's textures, or -1 when no image is set.
    int64_t env;
    // These two are read from the World itself and not from its Lighting record.
    float bloom, ssao;
    // Memberwise float ==, so a NaN stored in any field would make a snapshot unequal even to
    // itself. The NaN cases below pass only if the setters replace it with a number.
    bool operator==(const Snapshot&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to show both snapshots when a
    // comparison fails.
    friend void PrintTo(const Snapshot& s, std::ostream* os) {
        const auto v = [os](const auto& vector, int n) {
            for (int i = 0; i < n; ++i) *os << (i ? ", " : "(") << vector[i];
            *os << ") ";
        };
        *os << "sun ", v(s.sun, 4), *os << "sky ", v(s.sky, 4), *os << "ground ", v(s.ground, 4);
        *os << "fog ", v(s.fog, 4), *os << "dir ", v(s.dir, 3);
        *os << "env " << s.env << " bloom " << s.bloom << " ssao " << s.ssao;
    }
};
// The values are matched to Snapshot's fields by position. The first four share a type, so
// swapping two of them would still compile and would compare the wrong colours.
Snapshot snapshot(const World& w) {
    const Lighting& l = w.lighting;
    return {l.sun_color, l.sky_color, l.ground_color, l.fog, l.sun_direction, l.environment_texture,
            w.bloom_strength, w.ssao_strength};
}
// Read from a fresh World instead of being written out, so the tests that start from it follow a
// change of the defaults.
const Snapshot kInitial = snapshot(World{});

}  // namespace

TEST(LightRegistration, LightThenTheTypeThenTheMethodsInOrderWithTheirDocs) {
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    std::vector<const rune::Module::Item*> items;
    // The prefix test also picks up any other root item starting with "Light", so adding a method
    // means extending the list below. Filtering keeps the registration order.
    for (const auto& item : root->items())
        if (item.path == "light" || item.path.starts_with("Light")) items.push_back(&item);
    const std::vector<std::string> want{"light",          "Light",          "Light::sun",       "Light::sun_color",
                                        "Light::sky",     "Light::ground",  "Light::ambient",   "Light::rim",
                                        "Light::fog",     "Light::bloom",   "Light::ssao",      "Light::env",
                                        "Light::clear_env", "Light::day",   "Light::golden_hour", "Light::studio",
                                        "Light::night",   "Light::point",   "Light::point_radius",
                                        "Light::remove_point", "Light::clear_points"};
    // Fatal on a mismatch, because the loop and the fixed indices below would otherwise read past
    // the shorter vector.
    ASSERT_EQ(items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(items[i]->path, want[i]);
    ASSERT_NE(items[0]->entry, nullptr);
    EXPECT_TRUE(items[0]->entry->arg_names.empty());
    EXPECT_EQ(items[0]->entry->docs.size(), 1u);
    // Starts at 2 because item 0 is the free function, which takes no `self`, and item 1 is the
    // type.
    for (size_t i = 2; i < items.size(); ++i) {
        const rune::NativeEntry& entry = *items[i]->entry;
        EXPECT_EQ(entry.arg_names.front(), "self") << want[i];
        EXPECT_EQ(entry.docs.size(), want[i] == "Light::point" ? 2u : 1u) << want[i];
        // Exactly one leading space is required. An empty line fails at starts_with, so line[1] is
        // not read for it; for a lone space it reads the string's terminating zero.
        for (const std::string& line : entry.docs) EXPECT_TRUE(line.starts_with(" ") && line[1] != ' ') << line;
    }
    // Index 17 is `Light::point` and index 3, further down, is `Light::sun_color`, counted in
    // `want`. Inserting a method earlier in the list shifts both.
    EXPECT_EQ(items[17]->entry->arg_names, (std::vector<std::string>{"self", "id", "pos", "color", "intensity"}));
    EXPECT_EQ(items[17]->entry->docs[1],
              " `light().point(\"lamp\", (x, y, z), \"#ffddaa\", 4.0)`. Up to 8 point lights are active.");
    EXPECT_EQ(items[3]->entry->arg_names, (std::vector<std::string>{"self", "r", "g", "b", "intensity"}));
}

TEST(LightSetters, EachWritesItsFieldsWithTheClampsAndRecordsTheSetter) {
    struct Case {
        std::string call;
        std::function<void(Snapshot&)> change;  // applied to the initial values
    };
    // (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A direction that cannot be normalised
    // becomes straight up: zero, NaN, infinity, or 1e30, whose square is past the largest float.
    // Intensities, density, bloom and ssao stop at 0, and NaN counts as 0 where it is tried; ssao
    // also stops at 1.5, while bloom has no upper limit, so 1e40 becomes infinity. Colour
    // components are stored unclamped, hence 5.0 and -0.3 in `ground`.
    const std::vector<Case> cases{
        {"sun(3.0, 0.0, 4.0)", [](Snapshot& s) { s.dir = {0.6f, 0.0f, 0.8f}; }},
        {"sun(0.0, 0.0, 0.0)", [](Snapshot& s) { s.dir = {0, 1, 0}; }},
        {"sun(0.0, 5.0, 0.0)", [](Snapshot& s) { s.dir = {0, 1, 0}; }},
        {"sun(f64::NAN, 1.0, 0.0)", [](Snapshot& s) { s.dir = {0, 1, 0}; }},
        {"sun(1e30, 1e30, 0.0)", [](Snapshot& s) { s.dir = {0, 1, 0}; }},
        {"sun(f64::INFINITY, 0.0, 0.0)", [](Snapshot& s) { s.dir = {0, 1, 0}; }},
        {"sun_color(1.0, 0.5, 0.2, -2.0)", [](Snapshot& s) { s.sun = {1.0f, 0.5f, 0.2f, 0.0f}; }},
        {"sun_color(2.0, -1.0, 0.5, 3.5)", [](Snapshot& s) { s.sun = {2.0f, -1.0f, 0.5f, 3.5f}; }},
        {"sun_color(1.0, 1.0, 1.0, f64::NAN)", [](Snapshot& s) { s.sun = {1, 1, 1, 0}; }},
        {"sky(0.1, 0.2, 0.3)", [](Snapshot& s) { s.sky = {0.1f, 0.2f, 0.3f, s.sky.a}; }},
        {"ground(5.0, 0.2, -0.3)", [](Snapshot& s) { s.ground = {5.0f, 0.2f, -0.3f, s.ground.a}; }},
        {"ambient(1.25)", [](Snapshot& s) { s.sky.a = 1.25f; }},
        {"ambient(-0.5)", [](Snapshot& s) { s.sky.a = 0; }},
        {"rim(-1.0)", [](Snapshot& s) { s.ground.a = 0; }},
        {"rim(0.25)", [](Snapshot&) {}},
        {"fog(0.2, 0.3, 0.4, 0.0)", [](Snapshot& s) { s.fog = {0.2f, 0.3f, 0.4f, 0.0f}; }},
        {"fog(0.2, 0.3, 0.4, -1.0)", [](Snapshot& s) { s.fog = {0.2f, 0.3f, 0.4f, 0.0f}; }},
        {"fog(0.2, 0.3, 0.4, 0.05)", [](Snapshot& s) { s.fog = {0.2f, 0.3f, 0.4f, 0.05f}; }},
        {"bloom(-0.3)", [](Snapshot& s) { s.bloom = 0; }},
        {"bloom(1e40)", [](Snapshot& s) { s.bloom = std::numeric_limits<float>::infinity(); }},
        {"ssao(3.0)", [](Snapshot& s) { s.ssao = 1.5f; }},
        {"ssao(-1.0)", [](Snapshot& s) { s.ssao = 0; }},
        {"ssao(f64::NAN)", [](Snapshot& s) { s.ssao = 0; }},
        {"ssao(0.3)", [](Snapshot& s) { s.ssao = 0.3f; }},
        {"env(7)", [](Snapshot& s) { s.env = 7; }},
        {"env(())", [](Snapshot&) {}},
        {"clear_env()", [](Snapshot&) {}},
    };
    for (const Case& c : cases) {
        // A new World per case, so `change` can be applied to the initial values and no case sees
        // what an earlier one stored.
        Lit lit;
        ASSERT_EQ(lit.run(2, "light()." + c.call + ";"), "") << c.call;
        Snapshot want = kInitial;
        c.change(want);
        // Comparing the whole record also catches a setter that writes to a field other than its
        // own.
        EXPECT_EQ(snapshot(lit.world), want) << c.call;
        // Holds as well for `env(())`, `clear_env()` and `rim(0.25)`, which leave the values as
        // they were: making the call is what counts.
        EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(2)) << c.call;
        EXPECT_TRUE(lit.lighting().point_lights.empty()) << c.call;
    }
}

TEST(LightSetters, HandlesAreInterchangeableAndEnvLoadsAnImageOnce) {
    Lit lit;
    // The two handles are interleaved and the same image is named twice. Both write to the one
    // record, and the second `env` must reuse the loaded texture, leaving a single entry.
    ASSERT_EQ(lit.run(0, "let a = light(); let b = light(); a.env(\"dawn\"); b.ambient(0.9); a.env(\"dawn\");"), "");
    ASSERT_EQ(lit.world.textures.size(), 1u);
    EXPECT_EQ(lit.world.textures[0].width, 4u);
    // The stored number is the texture's position in the list, so the first image loaded is 0, not
    // "none".
    EXPECT_EQ(lit.lighting().environment_texture, 0);
    EXPECT_EQ(lit.lighting().sky_color.a, 0.9f);
    // Unit clears the image even though another mod set it, and the clearing mod becomes the last
    // setter.
    ASSERT_EQ(lit.run(1, "light().env(());"), "");
    EXPECT_EQ(lit.lighting().environment_texture, -1);
    EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(1));
}

TEST(LightSetters, ARefusedCallChangesNothingNotEvenTheSetter) {
    // In order: an integer where a float is wanted, a missing argument, text as a density, an
    // image that does not exist, one that cannot be decoded, a bool as an image, and an extra
    // argument to a preset and to `light` itself.
    const std::vector<std::string> calls{
        "light().rim(1)",      "light().sun(1.0, 2.0)", "light().fog(0.1, 0.2, 0.3, \"thick\")",
        "light().env(\"nothing\")", "light().env(\"broken\")", "light().env(true)", "light().day(1.0)",
        "light(1)",
    };
    for (const std::string& call : calls) {
        Lit lit;
        // Mod 0 first leaves a bloom that is not the default and itself as setter. A refused call
        // that reset the record or recorded mod 1 would then show; on an untouched World a reset
        // would not.
        ASSERT_EQ(lit.run(0, "light().bloom(0.5);"), "");
        // Only the presence of an error is checked here, not its wording.
        EXPECT_NE(lit.run(1, call + ";"), "") << call;
        Snapshot want = kInitial;
        want.bloom = 0.5f;
        EXPECT_EQ(snapshot(lit.world), want) << call;
        EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(0)) << call;
    }
}

TEST(LightPresets, EachWritesItsTableAndOnlyDayResetsTheImageBloomAndSsao) {
    struct Column {
        std::string name;
        glm::vec4 sun, sky, ground, fog;
        glm::vec3 source;  // what `sun` normalises to the stored direction
    };
    // The fourth numbers are sun intensity, ambient, rim and fog density. The `day` row is also
    // the state of a new World, which the end of the loop relies on.
    const std::vector<Column> columns{
        {"day", {1.0f, 0.96f, 0.9f, 2.7f}, {0.55f, 0.7f, 0.85f, 0.65f}, {0.24f, 0.22f, 0.2f, 0.25f},
         {0.55f, 0.7f, 0.85f, 0.0f}, {0.4f, 1.0f, 0.6f}},
        {"night", {0.55f, 0.72f, 1.0f, 1.8f}, {0.06f, 0.09f, 0.16f, 0.45f}, {0.06f, 0.07f, 0.1f, 1.8f},
         {0.06f, 0.09f, 0.16f, 0.035f}, {-0.9f, 1.5f, 1.0f}},
        {"studio", {1.0f, 0.98f, 0.96f, 3.2f}, {0.16f, 0.18f, 0.22f, 0.95f}, {0.14f, 0.14f, 0.16f, 1.6f},
         {0.16f, 0.18f, 0.22f, 0.02f}, {1.1f, 1.5f, 1.3f}},
        {"golden_hour", {1.0f, 0.72f, 0.44f, 4.2f}, {0.68f, 0.56f, 0.58f, 0.85f}, {0.3f, 0.2f, 0.16f, 1.35f},
         {0.78f, 0.6f, 0.5f, 0.025f}, {0.85f, 0.34f, 0.4f}},
    };
    for (const Column& c : columns) {
        Lit lit;
        // Each setting is moved off its default before the preset runs, so a value the preset
        // resets can be told from one it leaves alone.
        ASSERT_EQ(lit.run(0, "let l = light(); l.env(\"dawn\"); l.bloom(0.5); l.ssao(1.0); l.point(\"lamp\", "
                             "(1, 2, 3), \"red\", 2.0); l.sun(1.0, 0.0, 0.0); l." +
                                 c.name + "();"),
                  "")
            << c.name;
        const Lighting& l = lit.lighting();
        EXPECT_EQ(l.sun_color, c.sun) << c.name;
        EXPECT_EQ(l.sky_color, c.sky) << c.name;
        EXPECT_EQ(l.ground_color, c.ground) << c.name;
        EXPECT_EQ(l.fog, c.fog) << c.name;
        // The expected value comes from the engine's own normalising function, so this checks
        // which source vector the preset uses. The arithmetic itself is checked against figures in
        // the next test.
        expect_bits(l.sun_direction, light::sun_direction(c.source.x, c.source.y, c.source.z), c.name);
        // After `day` the image is -1, bloom 0.08 and ssao 0.65. The other presets keep what the
        // script set: texture 0, bloom 0.5 and ssao 1.0.
        const bool day = c.name == "day";
        EXPECT_EQ(l.environment_texture, day ? -1 : 0) << c.name;
        EXPECT_EQ(lit.world.bloom_strength, day ? 0.08f : 0.5f) << c.name;
        EXPECT_EQ(lit.world.ssao_strength, day ? 0.65f : 1.0f) << c.name;
        // Presets leave point lights in place, `day` included.
        EXPECT_EQ(l.point_lights.size(), 1u) << c.name;
        EXPECT_EQ(l.last_setter, std::optional<ModIndex>(0)) << c.name;
        if (day) {
            EXPECT_EQ(snapshot(lit.world), kInitial);
        }
    }
}

TEST(LightPresets, NightsSunIsWhatSunStoresToTheBit) {
    Lit lit;
    // The length of (-0.9, 1.5, 1.0) is the root of 0.81 + 2.25 + 1.0 = 4.06, about 2.01494, so x
    // is -0.9 / 2.01494, about -0.44666.
    ASSERT_EQ(lit.run(0, "light().sun(-0.9, 1.5, 1.0);"), "");
    // A copy, not a reference, since the next run overwrites the field it is compared with.
    const glm::vec3 from_sun = lit.lighting().sun_direction;
    ASSERT_EQ(lit.run(0, "light().night();"), "");
    expect_bits(lit.lighting().sun_direction, from_sun, "night");
    // The initial direction is the day preset's source, normalised the same way.
    expect_bits(World{}.lighting.sun_direction, light::sun_direction(0.4f, 1.0f, 0.6f), "initial");
    // The table's seven-digit figures.
    EXPECT_NEAR(from_sun.x, -0.4466625f, 1e-7);
    // Floats between 0.5 and 1 lie about 6e-8 apart, so a tolerance of 1e-7 lets y be off by one
    // step at most.
    EXPECT_NEAR(from_sun.y, 0.7444376f, 1e-7);
    EXPECT_NEAR(from_sun.z, 0.4962917f, 1e-7);
}

// Only one setter is remembered, so the reset is all or nothing: a leaving mod either restores the
// whole record or leaves it untouched.
TEST(LightLifecycle, TheLastSetterLeavingPutsEveryFieldBack) {
    Lit lit;
    ASSERT_EQ(lit.run(0, "light().fog(0.3, 0.3, 0.3, 0.1);"), "");
    ASSERT_EQ(lit.run(1, "light().sky(0.9, 0.1, 0.1);"), "");
    Snapshot both = kInitial;
    both.fog = {0.3f, 0.3f, 0.3f, 0.1f};
    both.sky = {0.9f, 0.1f, 0.1f, both.sky.a};
    // Mod 0 is no longer the last setter, so its fog stays behind after it has gone.
    lit.world.remove_mod(0);
    EXPECT_EQ(snapshot(lit.world), both);
    EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(1));
    // Mod 1 set only the sky, yet its leaving also clears the fog that mod 0 left.
    lit.world.remove_mod(1);
    EXPECT_EQ(snapshot(lit.world), kInitial);
    EXPECT_FALSE(lit.lighting().last_setter);

    // Presets alike: the earlier one's mod leaving changes nothing.
    ASSERT_EQ(lit.run(0, "light().studio();"), "");
    ASSERT_EQ(lit.run(1, "light().golden_hour();"), "");
    const Snapshot golden = snapshot(lit.world);
    lit.world.remove_mod(0);
    EXPECT_EQ(snapshot(lit.world), golden);
    lit.world.remove_mod(1);
    EXPECT_EQ(snapshot(lit.world), kInitial);

    // A setter that stores what was there already still makes its mod the one to reset after.
    ASSERT_EQ(lit.run(2, "light().rim(0.25);"), "");
    lit.world.remove_mod(2);
    EXPECT_FALSE(lit.lighting().last_setter);
    // `day` stores the initial values, so the snapshot would look the same had the call done
    // nothing. The recorded setter is what shows that it ran.
    ASSERT_EQ(lit.run(2, "light().day();"), "");
    EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(2));
    lit.world.remove_mod(2);
    EXPECT_EQ(snapshot(lit.world), kInitial);
    EXPECT_FALSE(lit.lighting().last_setter);
}

// Two separate rules meet here: point lights go by their owner, the rest of the lighting by the
// last setter.
TEST(LightLifecycle, PointLightsLeaveWithTheirModWhoeverSetTheLightingLast) {
    Lit lit;
    ASSERT_EQ(lit.run(0, "light().point(\"a\", (0, 1, 0), \"white\", 1.0); light().point(\"b\", (0, 1, 0), "
                         "\"white\", 1.0); light().day();"),
              "");
    ASSERT_EQ(lit.run(1, "light().point(\"c\", (0, 1, 0), \"white\", 1.0); light().night();"), "");
    ASSERT_EQ(lit.lighting().point_lights.size(), 3u);
    EXPECT_EQ(lit.lighting().last_setter, std::optional<ModIndex>(1));
    // Taken while both mods are present, to show that removing mod 0 takes its lights "a" and "b"
    // but leaves mod 1's preset alone.
    const Snapshot night = snapshot(lit.world);
    lit.world.remove_mod(0);
    ASSERT_EQ(lit.lighting().point_lights.size(), 1u);
    EXPECT_EQ(lit.lighting().point_lights[0].name, "c");
    EXPECT_EQ(snapshot(lit.world), night);
    // Mod 1 is both the owner of "c" and the last setter, so this one removal empties the list and
    // resets the record.
    lit.world.remove_mod(1);
    EXPECT_TRUE(lit.lighting().point_lights.empty());
    EXPECT_EQ(snapshot(lit.world), kInitial);
}

TEST(PointLights, KeyedByOwnerAndNameInInsertionOrder) {
    Lit lit;
    // The colour's fourth part, 0.2, must not end up in the intensity, which is the separate
    // argument 4.0.
    ASSERT_EQ(lit.run(0, "light().point(\"lamp\", (1, 2, 3), (1.0, 0.5, 0.0, 0.2), 4.0);"), "");
    // Setting the radius of a light that does not exist yet is no error and has no effect, so
    // "lamp" gets the default of 8. The position is a list mixing floats and integers, the
    // intensity of -2.0 is stored as 0, and "Lamp" is a different name from "lamp".
    ASSERT_EQ(lit.run(1, "let l = light(); l.point_radius(\"lamp\", 3.0); l.point(\"lamp\", [4.0, 5, 6], \"#ff0000\", "
                         "-2.0); l.point(\"Lamp\", (0, 0, 0), \"blue\", 1.0);"),
              "");
    // A reference to the World's own vector, so it shows the result of each later run without
    // being fetched again.
    const auto& lights = lit.lighting().point_lights;
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_FALSE(lit.lighting().last_setter);
    // `a` and `b` refer to elements and are read only before the next run, which adds a light and
    // may move the vector's storage.
    const PointLight& a = lights[0];
    EXPECT_EQ(a.name, "lamp");
    EXPECT_EQ(a.owner_mod, 0u);
    EXPECT_EQ(glm::vec4(a.x, a.y, a.z, a.radius), glm::vec4(1, 2, 3, 8));
    EXPECT_EQ(glm::vec4(a.r, a.g, a.b, a.intensity), glm::vec4(1.0f, 0.5f, 0.0f, 4.0f));
    const PointLight& b = lights[1];
    EXPECT_EQ(b.owner_mod, 1u);
    EXPECT_EQ(glm::vec4(b.x, b.y, b.z, b.radius), glm::vec4(4, 5, 6, 8)) << "a radius set before the light is lost";
    EXPECT_EQ(glm::vec4(b.r, b.g, b.b, b.intensity), glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(lights[2].name, "Lamp");

    // Moving a light keeps its place and radius; removing one keeps the others' order.
    ASSERT_EQ(lit.run(0, "let l = light(); l.point(\"torch\", (0, 0, 0), \"white\", 1.0); l.point_radius(\"lamp\", "
                         "0.0); l.point(\"lamp\", (9, 9, 9), \"black\", f64::NAN); l.remove_point(\"nothing\");"),
              "");
    // The order is now mod 0's "lamp", mod 1's "lamp" and "Lamp", then mod 0's "torch". Removing a
    // name that is not there raised no error.
    ASSERT_EQ(lights.size(), 4u);
    // The radius of 0.0 was raised to the minimum of 0.1, and the later `point` call kept it
    // instead of going back to 8.
    EXPECT_EQ(glm::vec4(lights[0].x, lights[0].y, lights[0].z, lights[0].radius), glm::vec4(9, 9, 9, 0.1f));
    EXPECT_EQ(lights[0].intensity, 0.0f);
    EXPECT_EQ(lights[3].name, "torch");
    ASSERT_EQ(lit.run(0, "light().point_radius(\"torch\", f64::NAN); light().point_radius(\"nothing\", 2.0);"), "");
    EXPECT_EQ(lights[3].radius, 0.1f);
    // Removes mod 1's own "lamp"; mod 0's light of the same name stays first in the list.
    ASSERT_EQ(lit.run(1, "light().remove_point(\"lamp\");"), "");
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].owner_mod, 0u);
    EXPECT_EQ(lights[1].name, "Lamp");
    // Clears mod 0's "lamp" and "torch" only, so mod 1's "Lamp" is the one left.
    ASSERT_EQ(lit.run(0, "light().clear_points();"), "");
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].name, "Lamp");
    // Adding, changing and removing point lights does not count as setting the lighting, so no mod
    // is recorded even after all these calls.
    EXPECT_FALSE(lit.lighting().last_setter);
}

TEST(PointLights, ABadPositionIsReportedBeforeABadColourAndNothingChanges) {
    Lit lit;
    const std::string position = "Panicked: expected a 3D position like (x, y, z)";
    const std::string kind = "Panicked: a colour is a name like \"red\", \"#ff8800\", or (r, g, b) / (r, g, b, a) from 0 to 1";
    // Both the position and the colour are wrong here, and the position's message must win.
    EXPECT_EQ(lit.run(0, "light().point(\"a\", (1, 2), 5, 1.0);"), position);
    // An object is refused even though it has x, y and z.
    EXPECT_EQ(lit.run(0, "light().point(\"a\", #{x: 1.0, y: 2.0, z: 3.0}, \"red\", 1.0);"), position);
    EXPECT_EQ(lit.run(0, "light().point(\"a\", (1, 2, 3), 5, 1.0);"), kind);
    // A tuple of two numbers gets the same message as a value of the wrong type, while an unknown
    // name, below, gets one that quotes it and lists the names to try.
    EXPECT_EQ(lit.run(0, "light().point(\"a\", (1, 2, 3), (1.0, 0.5), 1.0);"), kind);
    EXPECT_EQ(lit.run(0, "light().point(\"a\", (1, 2, 3), \"mauve\", 1.0);"),
              "Panicked: no colour called mauve: try white, black, gray, grey, red, green, blue, yellow, orange, "
              "purple, pink, cyan, brown, \"#ff8800\" or (1.0, 0.5, 0.0)");
    // An integer intensity and a number as the light's name are refused too; the wording of those
    // errors is left open.
    EXPECT_NE(lit.run(0, "light().point(\"a\", (1, 2, 3), \"red\", 1);"), "");
    EXPECT_NE(lit.run(0, "light().point(5, (1, 2, 3), \"red\", 1.0);"), "");
    EXPECT_TRUE(lit.lighting().point_lights.empty());
}

TEST(PointLights, ThousandsStayListedAndOnlyTheirOwnersNamesAreSearched) {
    Lit lit;
    // The loop adds l0 to l2999. The extra call repeats the last name, so it must move that light
    // to x = 0.5 and leave 3000 entries, not 3001.
    ASSERT_EQ(lit.run(0, "for i in 0..3000 { light().point(`l${i}`, (i, 0, 0), \"white\", 1.0); } "
                         "light().point(\"l2999\", (0.5, 0, 0), \"white\", 1.0);"),
              "");
    const auto& lights = lit.lighting().point_lights;
    ASSERT_EQ(lights.size(), 3000u);
    EXPECT_EQ(lights.back().x, 0.5f);
    // Index 8 is the ninth light, the first beyond the 8 that the docs call active. The list still
    // holds it, in its place.
    EXPECT_EQ(lights[8].name, "l8");
}

// The position reader on its own: every accepted form and every refusal.
TEST(ScriptPosition, TuplesAndListsOfThreeNumbers) {
    using rune::Value;
    const auto i = [](int64_t v) { return Value::i64(v); };
    const auto f = [](double v) { return Value::f64(v); };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Value value;
        // Empty when the value must be refused.
        std::optional<glm::vec3> want;
    };
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216; 1e300 becomes
    // infinity and is not refused. An unsigned number is accepted up to INT64_MAX. One more is
    // refused although both would round to the same float, 2^63, so the limit is on the integer
    // and not on the result.
    const std::vector<Case> cases{
        {"integers", rune::make_tuple({i(1), i(2), i(3)}), glm::vec3(1, 2, 3)},
        {"floats", rune::make_tuple({f(1), f(2), f(3)}), glm::vec3(1, 2, 3)},
        {"mixed", rune::make_tuple({i(1), f(2.5), i(-3)}), glm::vec3(1, 2.5f, -3)},
        {"list", rune::make_vec({i(1), i(2), i(3)}), glm::vec3(1, 2, 3)},
        {"rounded", rune::make_tuple({i(16777217), f(0.1), i(0)}), glm::vec3(16777216.0f, 0.1f, 0)},
        {"huge", rune::make_tuple({f(1e300), f(-1e300), f(0)}), glm::vec3(inf, -inf, 0)},
        {"unsigned", rune::make_tuple({Value::u64(uint64_t(INT64_MAX)), i(0), i(0)}), glm::vec3(9.223372e18f, 0, 0)},
        {"too big unsigned", rune::make_tuple({Value::u64(uint64_t(INT64_MAX) + 1), i(0), i(0)}), std::nullopt},
        {"two", rune::make_tuple({i(1), i(2)}), std::nullopt},
        {"four", rune::make_tuple({i(1), i(2), i(3), i(4)}), std::nullopt},
        {"list of four", rune::make_vec({i(1), i(2), i(3), i(4)}), std::nullopt},
        {"empty", Value::unit(), std::nullopt},
        {"empty list", rune::make_vec({}), std::nullopt},
        {"texts", rune::make_tuple({rune::make_string("1"), rune::make_string("2"), rune::make_string("3")}),
         std::nullopt},
        {"bool", rune::make_tuple({Value::boolean(true), i(2), i(3)}), std::nullopt},
        {"number", f(3), std::nullopt},
        {"object", rune::make_object({{"x", f(1)}, {"y", f(2)}, {"z", f(3)}}), std::nullopt},
        {"nested", rune::make_tuple({rune::make_tuple({i(1), i(2), i(3)}), i(2), i(3)}), std::nullopt},
    };
    for (const Case& c : cases) {
        // Called directly, without a script, so the error text lacks the "Panicked: " that the
        // script tests see in front of it.
        const auto got = light::parse_position(c.value);
        if (!c.want) {
            ASSERT_FALSE(got) << c.what;
            EXPECT_EQ(got.error(), "expected a 3D position like (x, y, z)") << c.what;
            // A refused value holds no position, so the checks below, which dereference the result
            // and `want`, must be skipped.
            continue;
        }
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        // Compared to the bit, so 0.1 has to arrive as exactly the float nearest to the script's
        // double.
        expect_bits(*got, *c.want, c.what);
    }
}
