// The `test` module's functions called from a script, against a World the test sets up.
#include <gtest/gtest.h>

#include "engine/world/api/object_types.h"
#include "engine/world/ui_objects.h"
#include "panel_objects.h"
#include "rune/objects.h"
#include "rune/value_format.h"
#include "script_host.h"
#include "scripting/context.h"

namespace {

using namespace engine::world;

// One script serves all the tests, which call its functions by name. `texts`, `handler`,
// `failing_handler` and `sound_on` end in an expression without a semicolon, because the tests
// need the value: a list, a closure or a bool. What a call changes is kept in the World passed to
// it, so later calls with the same World build on it.
const char* const kScript = R"(
pub fn tiny_screen() { test::screen(0.0, -5.0); }
pub fn wide_screen() { test::screen(1920.5, 1080.0); }
pub fn integer_screen() { test::screen(10, 10); }
pub fn taps() { test::tap(-4.0, 9000.5); test::tap_world(0.0, 0.0, 0.0); test::tap_world(50.0, 0.0, 0.0); }
pub fn behind() { test::tap_world(0.0, 2.5, 40.0); }
pub fn behind_in_short() { test::tap_world(1e23, -0.000125, 40.0); }
pub fn step() { test::step(0.0); }
pub fn step_back() { test::step(-0.5); }
pub fn click_go() { test::click("Go"); }
pub fn click_toggle() { test::click("#sound"); }
pub fn texts() { test::panel_text() }
pub fn handler() { || println!("clicked") }
pub fn failing_handler() { || panic!("boom") }
pub fn sound_screen() {
    let screen = ui::screen("settings");
    screen.open = true;
    screen.root.column().toggle("Sound").id = "sound";
}
pub fn sound_on() { ui::screen("settings").get("sound").checked }
// One beat is 0.15 s: the beep ends within two steps of 0.1 s, the long tone (ten beats) and
// the repeating one do not; after fifty steps only the repeating one plays.
pub fn sounds_under_steps() {
    let beep = tone("C5");
    let long = tone("C5:10");
    let looped = tone("E5");
    beep.play();
    long.play();
    looped.repeat();
    let seen = [];
    for _ in 0..2 {
        test::step(0.1);
        seen.push([beep.playing(), long.playing(), looped.playing()]);
    }
    for _ in 0..48 {
        test::step(0.1);
    }
    seen.push([beep.playing(), long.playing(), looped.playing()]);
    seen
}
)";

namespace wk = widget_kind;

// A panel "Tools" of mod 0 with these widgets.
PanelEntry tools(std::vector<rune::Shared<Widget>> widgets) {
    Panel panel;
    panel.widgets = std::move(widgets);
    return host_panel("Tools", 0, std::move(panel));
}

}  // namespace

TEST(TestModule, ScreenKeepsAtLeastOnePointAndRefusesIntegers) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    // Width 0 and height -5 are both raised to 1.
    ASSERT_TRUE(script.call(world, "tiny_screen"));
    EXPECT_EQ(world.screen_size, glm::dvec2(1, 1));
    ASSERT_TRUE(script.call(world, "wide_screen"));
    EXPECT_EQ(world.screen_size, glm::dvec2(1920.5, 1080));
    auto refused = script.call(world, "integer_screen");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Bad argument #0 to `test::screen` (`width` takes a float, not an integer): Expected type `::std::f64` but found `::std::i64`");
    // The refused call must leave the size from `wide_screen` in place.
    EXPECT_EQ(world.screen_size, glm::dvec2(1920.5, 1080));
}

TEST(TestModule, TapsStayUntilTheNextStepAndPointsBehindTheCameraAreRefused) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    // The same key is both pressed and held, so the step at the end can show that it ends the
    // press but not the hold.
    world.keys.pressed.insert("space");
    world.keys.held.insert("space");
    ASSERT_TRUE(script.call(world, "taps"));
    ASSERT_EQ(world.keys.taps.size(), 3u);
    // A screen tap is stored as given, even with a negative x and a y far below the screen.
    EXPECT_EQ(world.keys.taps[0], glm::dvec2(-4.0, 9000.5));
    EXPECT_NEAR(world.keys.taps[1].x, 640, 1e-3);  // the camera looks at the origin
    // The origin lands in the middle of the default 1280 by 720 screen, at (640, 360).
    EXPECT_NEAR(world.keys.taps[1].y, 360, 1e-3);
    EXPECT_GT(world.keys.taps[2].x, 1280);  // far to the side: kept, off the screen

    auto behind = script.call(world, "behind");
    ASSERT_FALSE(behind);
    EXPECT_EQ(behind.error(), "Panicked: (0, 2.5, 40) isn't on screen");
    // The shortest digits that read back, laid out without an exponent.
    auto short_form = script.call(world, "behind_in_short");
    ASSERT_FALSE(short_form);
    EXPECT_EQ(short_form.error(), "Panicked: (100000000000000000000000, -0.000125, 40) isn't on screen");
    // The two refused calls added no tap, so the three from `taps` are still there.
    EXPECT_EQ(world.keys.taps.size(), 3u);

    // The step takes 0.0 seconds: taps and presses are cleared by the step itself, not by time
    // passing.
    ASSERT_TRUE(script.call(world, "step"));
    EXPECT_TRUE(world.keys.taps.empty());
    EXPECT_TRUE(world.keys.pressed.empty());
    EXPECT_TRUE(world.keys.held.contains("space"));
}

TEST(TestModule, StepTicksByTheGivenTimeAndRunsTheRunningModsDueCallbacks) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    // Callbacks are chosen by owner, so this has to match the 1 given to the timer and to the
    // first queued callback below.
    world.current_mod = 1;
    auto handler = script.call(world, "handler");
    ASSERT_TRUE(handler);
    world.time = 2;
    world.timers.push_back({1, rune::Shared<Timer>::make(scripting::host_type<Timer>(), Timer{0, false, 1.5, true, *handler})});
    world.callback_queue.push_back({"when_done", 1, *handler});
    world.callback_queue.push_back({"when_done", 0, *handler});  // another mod's: stays queued
    // The clock goes from 2 to 2 - 0.5 = 1.5, exactly the time in the timer above, so a timer is
    // due once the clock equals its time.
    ASSERT_TRUE(script.call(world, "step_back"));
    EXPECT_EQ(world.time, 1.5);
    // One line comes from the timer and one from the queued callback of mod 1. The callback of mod
    // 0 would have printed a third.
    EXPECT_EQ(script.output->take(), "clicked\nclicked\n");
    ASSERT_EQ(world.callback_queue.size(), 1u);
    EXPECT_EQ(world.callback_queue[0].owner, 0u);
}

TEST(TestModule, StepsMoveSoundsOnAsTheAppsDeviceWould) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    const auto seen = script.call(world, "sounds_under_steps");
    ASSERT_TRUE(seen) << seen.error();
    std::string text;
    rune::debug(*seen, text);
    // After one step (0.1 s) the beep of 0.15 s still sounds; after two (0.2 s) it has ended,
    // while the long tone of 1.5 s goes on. After fifty steps (5 s) the repeating tone alone is
    // left.
    EXPECT_EQ(text, "[[true, true, true], [false, true, true], [false, false, true]]");
}

TEST(TestModule, AFailingCallbackStopsTheStepAndDropsTheRest) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    auto failing = script.call(world, "failing_handler");
    auto handler = script.call(world, "handler");
    ASSERT_TRUE(failing && handler);
    // Due at time 0, so even a step of 0.0 seconds runs it, and it runs ahead of the queued
    // callback.
    world.timers.push_back({0, rune::Shared<Timer>::make(scripting::host_type<Timer>(), Timer{0, false, 0, true, *failing})});
    world.callback_queue.push_back({"when_done", 0, *handler});
    auto step = script.call(world, "step");
    ASSERT_FALSE(step);
    // The callback's own panic is wrapped with where it happened and then raised again by
    // `test::step`, hence "Panicked:" twice.
    EXPECT_EQ(step.error(), "Panicked: in a timer: Panicked: boom");
    // An empty output shows that the queued handler didn't run after the timer failed, and the
    // empty queue below that it isn't left for a later step.
    EXPECT_EQ(script.output->take(), "");
    EXPECT_TRUE(world.callback_queue.empty());
}

TEST(TestModule, ClickRunsTheButtonsHandlerAndNamesWhatIsThereWhenNothingMatches) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    auto handler = script.call(world, "handler");
    ASSERT_TRUE(handler);
    // The script clicks "Go" and the button reads "Go on", so a part of the text is enough to
    // match. The label's quotes matter later, when the error lists the texts in escaped form.
    world.panels.push_back(tools({host_widget(wk::Label{}, "Say \"hi\""), host_widget(wk::Button{}, "Go on", *handler)}));
    ASSERT_TRUE(script.call(world, "click_go"));
    EXPECT_EQ(script.output->take(), "clicked\n");

    {
        // The block ends the write access before the script is called again, since the click has
        // to get at the same panel.
        const auto panel = world.panels[0].panel.try_write();
        (*panel)->widgets[1] = host_widget(wk::Checkbox{}, "Go faster", *handler);
        (*panel)->widgets.push_back(host_widget(wk::Code{}, "let x = 1;"));
    }
    world.callback_queue.push_back({"when_done", 0, *handler});
    auto none = script.call(world, "click_go");
    ASSERT_FALSE(none);
    // "Go faster" contains "Go" but now belongs to a checkbox, so it is listed and not clicked.
    // Quotes inside a text are escaped, and a code widget's text is marked with CODE.
    EXPECT_EQ(none.error(),
              R"(Panicked: no button "Go" in any panel; there's ["Say \"hi\"", "Go faster", "CODE let x = 1;"])");
    // Neither the checkbox's handler nor the queued callback printed anything.
    EXPECT_EQ(script.output->take(), "");
    EXPECT_TRUE(world.callback_queue.empty());  // taken with the click and dropped
}

TEST(TestModule, ClickOfAHandlerThatIsNoFunctionFails) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    // A tile counts as clickable here: the click gets as far as its handler and fails because that
    // is the number 3.
    world.panels.push_back(tools({host_widget(wk::Tile{}, "Go", rune::Value::i64(3))}));
    auto clicked = script.call(world, "click_go");
    ASSERT_FALSE(clicked);
    EXPECT_EQ(clicked.error(), "Panicked: in when_clicked: when_clicked must be a function, like `|| fox.hop()`");
}

TEST(TestModule, ClickFallsBackToAnOpenScreensElementById) {
    ScriptHost script(kScript, ScriptHost::With::TestRunner);
    World world;
    // This World has no panels, so "#sound" can be found only through the screen, whose toggle has
    // the id "sound" without the "#".
    ASSERT_TRUE(script.call(world, "sound_screen"));
    ASSERT_TRUE(script.call(world, "click_toggle"));
    auto on = script.call(world, "sound_on");
    ASSERT_TRUE(on);
    // A single click left the toggle checked, which the script reads back from the same World.
    EXPECT_TRUE(on->as_bool());

    auto texts = script.call(world, "texts");
    ASSERT_TRUE(texts);
    // The kind is asserted first because `as<rune::VecObj>()` below relies on the value being a
    // list.
    ASSERT_TRUE(texts->is(rune::Kind::Vec));
    const auto& items = texts->as<rune::VecObj>()->items;
    // `panel_text` takes in an open screen's texts too, as there is no panel the text could come
    // from.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].as<rune::StringObj>()->s, "Sound");
}
