// Buttons and Directions as scripts make them: binding ids and sources, the per-mod cache, the
// touch buttons they put on screen, every refusal's message, and the Button methods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "rune/value_format.h"
#include "script_host.h"

using engine::world::World;

namespace {

// Renders a script value as text, so a whole list of results can be compared in a single
// expectation.
std::string debug_text(const rune::Value& value) {
    std::string out;
    rune::debug(value, out);
    return out;
}

// Each of the mod's cached Buttons: binding id -> sources.
std::map<std::string, std::vector<std::string>> bindings(const World& world, engine::world::ModIndex mod) {
    std::map<std::string, std::vector<std::string>> out;
    // World::buttons is shared by the mods and keyed by mod and binding id, so the other mods'
    // entries are skipped here.
    for (const auto& [key, button] : world.buttons)
        if (key.first == mod) out[key.second] = (*button.try_read())->sources;
    return out;
}

}  // namespace

TEST(InputBindings, BindingIdsAndSources) {
    // Storing 5 and 7 in the callback fields tags the Buttons: reading the number back from a
    // second call proves that it returned the same object. For an action the id alone decides, so
    // asking for "dash" again with the default "x" keeps the first sources.
    ScriptHost script(R"(
        pub fn make() {
            let a = key("Space");
            a.when_pressed = 5;
            let same_key = key("space").when_pressed == 5;
            key(" Space");
            pad("LT");
            let dash = action(" Dash ", ["Left Shift", " ", "pad:B"]);
            dash.when_released = 7;
            let same_action = action("dash", "x").when_released == 7;
            action("Ä", "Ö");
            button("JUMP");
            [same_key, same_action]
        }
    )");
    World world;
    auto made = script.call(world, "make");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(debug_text(*made), "[true, true]");
    // Ids and sources are in lower case, also beyond ASCII. An action's name and defaults are
    // trimmed and blank defaults dropped, so " " is missing from dash, whereas key() keeps its
    // leading space and so makes a second binding.
    const std::map<std::string, std::vector<std::string>> want{
        {"key:space", {"space"}},
        {"key: space", {" space"}},  // kept blank: a Button that no key ever holds
        {"pad:lt", {"pad:lt"}},
        {"action:dash", {"left shift", "pad:b"}},
        {"action:ä", {"ö"}},
        {"button:jump", {"space", "pad:a", "touch:jump"}},
    };
    EXPECT_EQ(bindings(world, 0), want);

    // Another mod gets Buttons of its own.
    world.current_mod = 3;
    // The script is the same and so is the result, but the Buttons are new: the tags set for mod 0
    // would not be found here.
    ASSERT_TRUE(script.call(world, "make"));
    EXPECT_EQ(bindings(world, 3), want);
    // Six bindings for each of two mods make 12 entries, so the second run neither replaced nor
    // shared the first mod's Buttons.
    EXPECT_EQ(world.buttons.size(), 2 * want.size());
}

TEST(InputBindings, TouchButtonsFollowTheNamedActionsAnyModAskedFor) {
    // `run` makes Buttons that put nothing on screen: "run" has no touch button, and an action
    // that lists touch sources does not ask for one. Only button() with a name such as "jump" or
    // "camera" does.
    ScriptHost script(R"(
        pub fn run() { button("run"); action("fire", ["touch:special", "touch:jump"]); }
        pub fn jump() { button("jump") }
        pub fn camera() { button("Camera") }
    )");
    World world;
    ASSERT_TRUE(script.call(world, "run"));
    EXPECT_EQ(world.binding_names(), std::vector<std::string>{});
    world.current_mod = 1;
    ASSERT_TRUE(script.call(world, "camera"));
    world.current_mod = 0;
    ASSERT_TRUE(script.call(world, "jump"));
    // The camera was asked for first, yet jump is listed first, so the order does not follow the
    // calls. The list also joins the requests of both mods.
    EXPECT_EQ(world.binding_names(), (std::vector<std::string>{"touch:jump", "touch:camera"}));
    // Removing a mod withdraws what only it had asked for; mod 0's jump stays.
    world.remove_mod(1);
    EXPECT_EQ(world.binding_names(), std::vector<std::string>{"touch:jump"});
}

TEST(InputBindings, EveryRefusalNamesItsCause) {
    // Two cases pin the order of the checks: a blank action name is reported even when the
    // defaults are wrong as well. A quote inside a pad name comes back escaped in the message.
    ScriptHost script(R"(
        pub fn pad_select() { pad("Select") }
        pub fn pad_quoted() { pad("a\"b") }
        pub fn button_fire() { button("Fire") }
        pub fn blank_name() { action("  ", ["x"]) }
        pub fn blank_name_bad_defaults() { action(" ", 5) }
        pub fn not_names() { action("dash", ["x", 5]) }
        pub fn not_a_list() { action("dash", 5) }
        pub fn empty_list() { action("dash", []) }
        pub fn all_blank() { action("dash", [" ", ""]) }
        pub fn key_number() { key(5) }
        pub fn action_number() { action(5, "x") }
        pub fn button_none() { button() }
    )");
    const std::string pads = "a, b, x, y, lb, rb, lt, rt, l3, r3, start, back, home, up, down, left, right";
    const std::map<std::string, std::string> messages{
        {"pad_select", "no gamepad button called \"select\": there's " + pads},
        {"pad_quoted", "no gamepad button called \"a\\\"b\": there's " + pads},
        {"button_fire",
         "no button called \"fire\": there's jump, action, special, run, menu, camera. For one key use key(\"fire\"), "
         "for a gamepad button pad(\"a\")."},
        {"blank_name", "action name must not be empty"},
        {"blank_name_bad_defaults", "action name must not be empty"},
        {"not_names", "action defaults must be input names like [\"F\", \"pad:b\"]"},
        {"not_a_list", "action defaults must be a list of input names like [\"F\", \"pad:b\"]"},
        {"empty_list", "action needs at least one default input name"},
        {"all_blank", "action needs at least one default input name"},
    };
    World world;
    for (const auto& [function, message] : messages) {
        auto result = script.call(world, function);
        ASSERT_FALSE(result) << function;
        // The body's message is the panic's whole reason.
        EXPECT_EQ(result.error(), "Panicked: " + message) << function;
    }
    // These calls fail while their arguments are converted or counted, before the function body
    // runs, so the error is the engine's own and not a panic.
    for (const char* function : {"key_number", "action_number", "button_none"}) {
        auto result = script.call(world, function);
        ASSERT_FALSE(result) << function;
        EXPECT_THAT(result.error(), testing::Not(testing::StartsWith("Panicked"))) << function;
    }
    EXPECT_TRUE(world.buttons.empty());  // a refused call caches nothing
}

TEST(InputBindings, ButtonMethodsReadTheSharedInputRecord) {
    ScriptHost script(R"(
        pub fn make() { button("jump") }
        pub fn read(b) { [b.held(), b.pressed(), b.released(), b.held_time()] }
        pub fn direction() { let d = movement(); [d.x, d.y, d.length()] }
    )");
    World world;
    auto jump = script.call(world, "make");
    ASSERT_TRUE(jump) << jump.error();
    // A failed call returns its error text, so the comparison that follows shows the reason
    // instead of stopping on a missing value.
    const auto read = [&] {
        auto result = script.call(world, "read", {*jump});
        return result ? debug_text(*result) : result.error();
    };
    EXPECT_EQ(read(), "[false, false, false, 0.0]");
    world.tick(1.0);
    world.press_input("Space");
    EXPECT_EQ(read(), "[true, true, false, 0.0]");  // no time yet in the frame it went down
    // Ending the frame clears the pressed and released marks but keeps what is held, so the next
    // reading is held without being pressed.
    world.end_input_frame();
    world.tick(0.5);
    // A second source going down while the first is held is not a new press; the time still counts
    // from Space, pressed at 1.0 and read at 1.5.
    world.press_input("pad:a");
    EXPECT_EQ(read(), "[true, false, false, 0.5]");
    world.end_input_frame();
    world.tick(0.25);
    // The clock stands at 1.75 and pad:a went down at 1.5, which leaves 0.25. The Button is not
    // released, because one of its sources is still held. Names match in any case: "Space" was
    // pressed and "space" is let go.
    world.release_input("space");  // the earlier binding goes: the time counts from pad:a
    EXPECT_EQ(read(), "[true, false, false, 0.25]");
    world.end_input_frame();
    // Only when the last held source goes up does the Button count as released, and its held time
    // falls back to zero.
    world.release_input("pad:a");
    EXPECT_EQ(read(), "[false, false, true, 0.0]");

    world.press_input("d");
    world.press_input("w");
    auto moved = script.call(world, "direction");
    ASSERT_TRUE(moved) << moved.error();
    // Two keys at once give a diagonal scaled to length one, so each part is 1 / sqrt(2). The
    // length prints as 0.9999999999999999 because of rounding in double arithmetic, and the text
    // comparison expects exactly that.
    EXPECT_EQ(debug_text(*moved), "[0.7071067811865475, 0.7071067811865475, 0.9999999999999999]");
}
