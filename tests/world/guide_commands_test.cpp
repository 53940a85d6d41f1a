// Synthetic input from `guide::send` and `guide::clear_input`: the error texts and the
// built-in check before them, points from fractions, points and targets, pointer events,
// the stick, keys and buttons, clicks on screen elements and the shell switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/world/guide_commands.h"
#include "engine/world/guide_targets.h"
#include "guide_screens.h"
#include "rune/value_helpers.h"

using engine::world::guide_button_inputs;
using engine::world::PointerEventRecord;
using rune::Value;

namespace {

Value text(std::string s) { return rune::make_string(std::move(s)); }
// The value is a double even for whole numbers such as 3, so cases that need an integer argument
// build it with `Value::i64` or `Value::u64` instead.
Value num(double n) { return Value::f64(n); }
Value command(std::vector<rune::Field> fields) { return rune::make_object(std::move(fields)); }

// Sends commands through `call`, as a script would, and reads back what they left in `world.keys`.
// World state lasts from one `send` to the next within a test, so a test that counts taps or
// events ends the input frame in between.
class GuideCommands : public GuideScreens {
protected:
    // The call's value as true/false, or its error text.
    std::string send(const Value& c) {
        // Three outcomes share one string: an error's text, "true" or "false". Any other result
        // becomes "not a bool", so a command that returned a wrong type matches no expectation
        // instead of passing as false.
        const auto result = call("send", {c});
        if (!result) return result.error();
        return result->tag() == rune::Tag::Bool ? (result->as_bool() ? "true" : "false") : "not a bool";
    }
    std::vector<glm::dvec2> taps() const { return world.keys.taps; }
    std::vector<PointerEventRecord> events() const { return world.keys.pointer_events; }
};

}  // namespace

TEST_F(GuideCommands, MalformedCommandsFailWithTheirTextAndChangeNothing) {
    // The commands here are malformed and raise an error, unlike a well-formed one that finds
    // nothing to act on, which returns false. "Tap" and "Down" show that kinds and states are
    // matched with their case, and a `name` that is a boolean or an integer counts as missing.
    const std::pair<Value, const char*> cases[] = {
        {text("tap"), R"(guide::send expects an object like #{ kind: "button", name: "jump" })"},
        {Value::i64(3), R"(guide::send expects an object like #{ kind: "button", name: "jump" })"},
        {rune::make_vec({text("kind")}), R"(guide::send expects an object like #{ kind: "button", name: "jump" })"},
        {command({}), "guide::send requires a `kind` string"},
        {command({{"kind", Value::i64(1)}}), "guide::send requires a `kind` string"},
        {command({{"kind", text("Tap")}}), "unknown guide command kind 'Tap'"},
        {command({{"kind", text("key")}}), "button/key command requires `name`"},
        {command({{"kind", text("button")}, {"name", Value::boolean(true)}}), "button/key command requires `name`"},
        {command({{"kind", text("key")}, {"name", text("a")}, {"state", text("Down")}}),
         "unknown button/key state 'Down' (use tap, down, or up)"},
        {command({{"kind", text("click")}}), "click command requires `target`"},
        {command({{"kind", text("experience")}, {"name", Value::u64(1ull << 63)}}), "experience command requires `name`"},
    };
    for (const auto& [value, error] : cases) EXPECT_EQ(send(value), std::string("Panicked: ") + error);
    // Checked once after the whole table, which is enough because nothing in this test presses a
    // key before it: one leaked press from any case would still show.
    EXPECT_TRUE(world.keys.held.empty() && world.keys.pressed.empty() && world.guide_keys.empty());
    EXPECT_FALSE(world.open_experience_request);

    // A mod outside @morvic meets the built-in check before its argument is looked at.
    world.folders.running_parent = world.folders.mods;
    // Two of these values are malformed and one is a valid move, yet all give the same text. A
    // different error for the string or the unit value would mean the argument was read first.
    for (const Value& value : {text("tap"), command({{"kind", text("move")}, {"x", num(1)}}), Value::unit()})
        EXPECT_EQ(send(value), "Panicked: guide::send is only available to built-in @morvic mods");
    // The refused move asked for x = 1, so a stick still at zero shows the refusal came before any
    // effect.
    EXPECT_EQ(world.keys.guide_stick, glm::dvec2(0));
}

TEST_F(GuideCommands, TapsLandOnFractionsPointsOrTargets) {
    // The fixed width and left margin give a centre whose x can be worked out by hand below.
    el(child(screen("menu"), "button", "Go", "width: 100px; height: 40px; margin-left: 10px")).id = "go";
    lay_out();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value command;
        bool done;
        glm::dvec2 at{};
    };
    // Takes the fields by value and appends the kind, so each case lists only what it varies.
    const auto tap = [](std::vector<rune::Field> fields) {
        fields.emplace_back("kind", text("tap"));
        return command(std::move(fields));
    };
    // Asked for without fallback coordinates, so the point can come only from the laid-out button;
    // without the layout above there would be no box to take it from.
    const auto go = engine::world::guide_point(world, "#go", std::nullopt, std::nullopt);
    ASSERT_TRUE(go);
    // Both coordinates within 0 to 1 are fractions of the 1280 by 720 screen: (0.5, 0.5) gives
    // (640, 360), and 1 still counts, even as an integer. One coordinate outside that range makes
    // both plain points, so (0.5, 2) stays as it is. A target that is found wins over x and y, and
    // one that isn't falls back to them. A missing, NaN or text coordinate, or an integer too
    // large for a signed 64-bit one, leaves no point and returns false.
    const Case cases[] = {
        {tap({{"x", num(0.5)}, {"y", num(0.5)}}), true, {640, 360}},
        {tap({{"x", num(0.5)}, {"y", num(2)}}), true, {0.5, 2}},
        {tap({{"x", Value::i64(1)}, {"y", Value::i64(1)}}), true, {1280, 720}},
        {tap({{"x", num(-0.5)}, {"y", num(0.5)}}), true, {-0.5, 0.5}},
        {tap({{"target", text("#go")}, {"x", num(1)}, {"y", num(1)}}), true, *go},
        {tap({{"target", text("#gone")}, {"x", num(30)}, {"y", num(40)}}), true, {30, 40}},
        {tap({{"x", num(0.5)}}), false},
        {tap({{"target", text("#gone")}}), false},
        {tap({{"x", num(nan)}, {"y", num(1)}}), false},
        {tap({{"x", Value::u64(1ull << 63)}, {"y", num(1)}}), false},
        {tap({{"x", text("0.5")}, {"y", num(1)}}), false},
    };
    world.keys.drag_events = true;
    for (const Case& c : cases) {
        // Drops the previous case's taps and events, since the comparisons below expect exactly
        // one tap and one start and end pair.
        world.end_input_frame();
        EXPECT_EQ(send(c.command), c.done ? "true" : "false");
        if (!c.done) {
            EXPECT_TRUE(taps().empty() && events().empty());
            continue;
        }
        EXPECT_EQ(taps(), std::vector<glm::dvec2>{c.at});
        EXPECT_EQ(events(), (std::vector<PointerEventRecord>{{"start", c.at.x, c.at.y}, {"end", c.at.x, c.at.y}}));
    }
    const auto box = engine::world::find_ui_target(world, "#go");  // the centre of the laid-out button
    // Checks `guide_point` against the layout itself, as the table only compared it with the tap:
    // 10 of margin plus half of 100 gives x = 60. The y is taken from the box because no style
    // here fixes the top.
    EXPECT_EQ(*go, glm::dvec2(10 + 50, box->y + box->h / 2));
    // Without pointer events only the tap is recorded.
    world.end_input_frame();
    world.keys.drag_events = false;
    EXPECT_EQ(send(tap({{"x", num(3)}, {"y", num(4)}})), "true");
    EXPECT_EQ(taps(), (std::vector<glm::dvec2>{{3, 4}}));
    EXPECT_TRUE(events().empty());
}

TEST_F(GuideCommands, DragsQueueFourEventsAndNoTap) {
    const Value drag = command({{"kind", text("drag")}, {"from_x", num(0)}, {"from_y", num(0)}, {"to_x", num(100)},
                                {"to_y", num(50)}});
    world.keys.drag_events = true;
    EXPECT_EQ(send(drag), "true");
    // The path has a single midpoint: from (0, 0) to (100, 50) it moves to (50, 25), then to the
    // end point, and lets go there.
    EXPECT_EQ(events(), (std::vector<PointerEventRecord>{{"start", 0, 0}, {"move", 50, 25}, {"move", 100, 50},
                                                         {"end", 100, 50}}));
    EXPECT_TRUE(taps().empty());
    world.end_input_frame();
    // Without `to_y` there is no end point, and the drag is dropped whole rather than leaving a
    // start with no end.
    EXPECT_EQ(send(command({{"kind", text("drag")}, {"from_x", num(0)}, {"from_y", num(0)}, {"to_x", num(1)}})),
              "false");
    EXPECT_TRUE(events().empty());
    world.keys.drag_events = false;
    // The result tells whether the command had its points, not whether an event was recorded, so
    // it stays true with pointer events off.
    EXPECT_EQ(send(drag), "true");
    EXPECT_TRUE(events().empty());
}

TEST_F(GuideCommands, TheStickKeysAndButtonsJoinTheInputState) {
    EXPECT_EQ(send(command({{"kind", text("move")}, {"x", num(3)}, {"y", Value::i64(4)}})), "true");
    // A vector longer than 1 is scaled to length 1: (3, 4) has length 5, giving (0.6, 0.8). The
    // shorter 0.3 below is kept unscaled.
    EXPECT_NEAR(world.keys.guide_stick.x, 0.6, 1e-12);
    EXPECT_NEAR(world.keys.guide_stick.y, 0.8, 1e-12);
    EXPECT_EQ(engine::world::movement_direction(world), world.keys.guide_stick);
    EXPECT_EQ(send(command({{"kind", text("move")}, {"x", num(0.3)}})), "true");
    // The missing y becomes 0 instead of keeping the 0.8 of the move before, so each move replaces
    // the whole stick.
    EXPECT_EQ(world.keys.guide_stick, glm::dvec2(0.3, 0));
    EXPECT_EQ(send(command({{"kind", text("move")}, {"x", num(INFINITY)}, {"y", num(-0.5)}})), "true");
    EXPECT_EQ(world.keys.guide_stick, glm::dvec2(0, -0.5));  // a number that is not finite counts as absent

    // A tap presses and lets go within the call.
    for (const char* name : {"JUMP", "Space"}) {
        // Clears the first round's press and release of space, which would otherwise satisfy the
        // second round's checks.
        world.end_input_frame();
        const char* kind = std::string_view(name) == "JUMP" ? "button" : "key";
        EXPECT_EQ(send(command({{"kind", text(kind)}, {"name", text(name)}})), "true");
        EXPECT_TRUE(world.input_pressed("space")) << name;
        EXPECT_TRUE(world.keys.released.contains("space")) << name;
        EXPECT_FALSE(world.input_held("space")) << name;
    }
    // Down twice holds once; clear_input lets go of everything.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(send(command({{"kind", text("button")}, {"name", text("run")}, {"state", text("down")}})), "true");
    EXPECT_EQ(send(command({{"kind", text("key")}, {"name", text("W")}, {"state", text("down")}})), "true");
    // Inputs are listed in the order they went down, under their lower-case names: the "run"
    // button is stored as the key it stands for, and "W" as "w".
    EXPECT_EQ(world.guide_keys, (std::vector<std::string>{"left shift", "w"}));
    EXPECT_TRUE(world.input_held("left shift") && world.input_held("w"));
    EXPECT_EQ(send(command({{"kind", text("key")}, {"name", text("w")}, {"state", text("up")}})), "true");
    EXPECT_EQ(world.guide_keys, std::vector<std::string>{"left shift"});
    world.guide_spotlight = engine::world::Rect{1, 2, 3, 4};
    // Starts a fresh frame so that the release of left shift found below can come only from
    // `clear_input`.
    world.end_input_frame();
    EXPECT_TRUE(call("clear_input"));
    EXPECT_TRUE(world.guide_keys.empty());
    EXPECT_FALSE(world.input_held("left shift"));
    EXPECT_TRUE(world.keys.released.contains("left shift"));
    EXPECT_FALSE(world.guide_spotlight);
    EXPECT_EQ(world.keys.guide_stick, glm::dvec2(0));
}

TEST(GuideButtonInputs, BuiltInActionsPressTheirKeyboardKey) {
    // Action names match in any case, but only as a whole: "jumps" is not "jump" and passes
    // through. Names that are no action come back in lower case, and an empty one stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"jump", "space"}, {"Action", "e"}, {"SPECIAL", "q"}, {"run", "left shift"}, {"menu", "tab"},
        {"camera", "v"},   {"Pad:A", "pad:a"}, {"jumps", "jumps"}, {"", ""},
    };
    for (const auto& [name, input] : cases) EXPECT_EQ(guide_button_inputs(name), input) << name;
}

TEST_F(GuideCommands, ClicksWalkTheScreensFirstToLastWithoutLayout) {
    // The second argument is the owner, which the queued callbacks carry below. No layout is run
    // in this test, so clicks have to find elements by walking the screens, not by position.
    const auto menu = screen("menu", 3);
    const auto music = child(menu, "toggle", "Music");
    el(music).when_clicked = Value::i64(1);
    el(child(menu, "button", "OK")).id = "ok";
    // The order of the three "Save" buttons matters: a search for "Save" matches them all, so the
    // enabled one nearest the end, with callback 3, must win over "Save all".
    el(child(menu, "button", "Save all")).when_clicked = Value::i64(2);
    el(child(menu, "button", "Save")).when_clicked = Value::i64(3);
    const auto off = child(menu, "button", "Save off");
    el(off).enabled = false;
    el(off).when_clicked = Value::i64(4);
    el(child(menu, "button", "#tag")).id = "label";
    el(child(screen("shop", 5), "button", "Buy")).id = "ok";
    const auto click = [&](const char* target) { return send(command({{"kind", text("click")}, {"target", text(target)}})); };
    struct Case {
        const char* target;
        bool clicked;
        std::vector<int64_t> queued;  // the callbacks queued, in order
    };
    const Case cases[] = {
        {"Music", true, {1}},
        {"label:Save", true, {3}},   // the last match on the first screen; the disabled one is passed over
        {"text:Save a", true, {2}},
        {"shop:#ok", true, {}},      // the screen name is not used: menu's #ok, without a callback
        {"Buy", true, {}},           // the second screen when the first has no match
        {"ok", false, {}},           // a bare text never matches an id
        {"#tag", false, {}},         // and "#" names an id only, never a text
        {"host:editor", false, {}},
    };
    for (const Case& c : cases) {
        // Each case compares the whole queue, so callbacks left from the case before would count
        // as its own.
        world.callback_queue.clear();
        EXPECT_EQ(click(c.target), c.clicked ? "true" : "false") << c.target;
        std::vector<int64_t> queued;
        for (const auto& entry : world.callback_queue) {
            EXPECT_EQ(entry.handler, "when_clicked");
            // Buttons without a callback queue nothing, so every entry seen here comes from the
            // first screen, whose owner is 3.
            EXPECT_EQ(entry.owner, 3u);
            queued.push_back(entry.callback.as_i64());
        }
        EXPECT_EQ(queued, c.queued) << c.target;
    }
    EXPECT_TRUE(el(music).checked) << "flipped by the first click, not by any other";
    // A toggle flips on each click, so the second one turns it off again.
    EXPECT_EQ(click("Music"), "true");
    EXPECT_FALSE(el(music).checked);
}

TEST_F(GuideCommands, LogEditorAndExperienceOnlySetWorldFields) {
    EXPECT_EQ(send(command({{"kind", text("log")}})), "true");
    EXPECT_TRUE(world.app_flags.log_shown);
    EXPECT_EQ(send(command({{"kind", text("log")}, {"open", Value::boolean(false)}})), "true");
    EXPECT_FALSE(world.app_flags.log_shown);
    // An `open` that is not a boolean counts as absent, and absent means show: the text "no" opens
    // the log that the command before had hidden.
    EXPECT_EQ(send(command({{"kind", text("log")}, {"open", text("no")}})), "true");
    EXPECT_TRUE(world.app_flags.log_shown);
    EXPECT_EQ(send(command({{"kind", text("editor")}, {"open", Value::boolean(true)}})), "true");
    EXPECT_TRUE(world.app_flags.editor_shown);
    EXPECT_EQ(send(command({{"kind", text("experience")}, {"name", text("racer")}})), "true");
    EXPECT_EQ(send(command({{"kind", text("experience")}, {"name", text("@ns/kart")}})), "true");
    // There is one request, not a queue: the later name replaces "racer".
    EXPECT_EQ(world.open_experience_request, "@ns/kart");
}
