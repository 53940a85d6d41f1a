// The names under which keys and gamepad buttons reach the World.
#include <gtest/gtest.h>

#include "app/gamepads.h"
#include "app/key_names.h"
#include "engine/world/world.h"

TEST(KeyNames, FunctionKeysAreFFollowedByDigits) {
    // The number has no upper bound, as F99 shows, but at least one digit must follow a capital F
    // and nothing else may come after.
    for (const char* name : {"F1", "F12", "F24", "F99"}) EXPECT_TRUE(app::is_function_key_name(name)) << name;
    for (const char* name : {"F", "Fn", "F1a", "f5", "AF1", ""}) EXPECT_FALSE(app::is_function_key_name(name)) << name;
}

TEST(GamepadButtonNames, FollowSdlButtonOrderAndStopAfterTheDpad) {
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_SOUTH), "pad:a");
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_NORTH), "pad:y");
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_GUIDE), "pad:home");
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), "pad:lb");
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), "pad:right");
    // In SDL's order this button comes right after the right D-pad button, so it is the first
    // index past the named ones. The -1 below checks the lower end.
    EXPECT_EQ(app::gamepad_button_name(SDL_GAMEPAD_BUTTON_MISC1), std::nullopt);
    EXPECT_EQ(app::gamepad_button_name(-1), std::nullopt);
}

TEST(WorldInput, PressesAreLowerCasedAndCountOncePerHold) {
    engine::world::World world;
    world.keys.clock = 2.5;  // presses are stamped with the input clock
    world.press_input("Left Shift");
    world.keys.clock = 3;
    world.press_input("left shift");  // a second source holding the same input
    EXPECT_EQ(world.keys.held, (engine::world::InputNames{"left shift"}));
    // The second press at clock 3 must not restamp the hold, or its start would move from 2.5 to
    // 3.
    EXPECT_EQ(world.keys.press_times.at("left shift"), 2.5);
    // Holds are not counted per source: one release, in whatever letter case, ends a hold that was
    // pressed twice.
    world.release_input("LEFT SHIFT");
    EXPECT_TRUE(world.keys.held.empty());
    EXPECT_EQ(world.keys.released, (engine::world::InputNames{"left shift"}));
    // The pressed and released sets last for one frame, so they must be read before this call.
    world.end_input_frame();
    EXPECT_TRUE(world.keys.pressed.empty());
    EXPECT_TRUE(world.keys.released.empty());
}

TEST(WorldInput, PointerEventsQueueOnlyWhileTheOwnerAsksForThem) {
    engine::world::World world;
    // Drag events are still off, so the press is dropped, and the reset has no reason to queue a
    // cancel.
    world.push_pointer_event("down", 1, 2);
    world.reset_pointer();
    EXPECT_TRUE(world.keys.pointer_events.empty());
    world.keys.drag_events = true;
    world.push_pointer_event("down", 1, 2);
    world.keys.taps.emplace_back(1, 1);
    world.keys.press.phase = engine::world::PressPhase::Dragging;
    // The reset replaces the queued "down" with a single cancel, so a reader sees the drag end and
    // not a stale press. Taps and the press phase are cleared with it.
    world.reset_pointer();
    EXPECT_EQ(world.keys.pointer_events, (std::vector<engine::world::PointerEventRecord>{{"cancel", 0, 0}}));
    EXPECT_TRUE(world.keys.taps.empty());
    EXPECT_EQ(world.keys.press.phase, engine::world::PressPhase::Idle);
}
