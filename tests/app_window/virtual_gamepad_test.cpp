// Gamepads as game input, driven through SDL's virtual joysticks: the same events a real pad
// sends, routed into the World.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>

#include "app/gamepads.h"

namespace {

// Feeds virtual SDL joysticks through a GamepadState into a World, so that tests can read the
// resulting key sets and stick values. A test attaches a pad, then sets a button or axis on its
// handle; each such step ends in a pump, which turns the new value into SDL events and hands them
// to the state. SDL's joystick list and event queue are global to the process, so every test
// starts and quits SDL itself.
class VirtualGamepads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError(); }
    void TearDown() override {
        for (SDL_Joystick* joystick : joysticks_) SDL_CloseJoystick(joystick);
        for (SDL_JoystickID id : ids_) SDL_DetachVirtualJoystick(id);
        pump();
        // The state goes while SDL still runs, because the gamepads it holds belong to SDL. As a
        // plain member it would outlive SDL_Quit, hence the optional.
        state_.reset();
        SDL_Quit();
    }

    // Attaches a pad and lets the router open it; returns the handle that sets its values.
    SDL_Joystick* attach(const char* name) {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        // With every gamepad axis and button present, a joystick index equals the gamepad enum
        // value, so button() and axis() can pass the enum straight through.
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = name;
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        EXPECT_NE(id, 0u) << SDL_GetError();
        ids_.push_back(id);
        SDL_Joystick* joystick = SDL_OpenJoystick(id);
        joysticks_.push_back(joystick);
        pump();
        return joystick;
    }

    // Values set on a virtual joystick take effect only at the next SDL_UpdateJoysticks. `blocked`
    // applies to every event drained by this call.
    void pump(bool blocked = false) {
        SDL_UpdateJoysticks();
        SDL_Event event;
        while (SDL_PollEvent(&event)) state_->handle_event(event, world_, blocked);
    }

    void button(SDL_Joystick* joystick, SDL_GamepadButton which, bool down, bool blocked = false) {
        SDL_SetJoystickVirtualButton(joystick, which, down);
        pump(blocked);
    }

    // Sets an axis so that the pad reports `v` (-1..1 for sticks, 0..1 for triggers).
    void axis(SDL_Joystick* joystick, SDL_GamepadAxis which, float v) {
        const bool trigger = which == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || which == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        // A trigger's joystick axis spans the whole range for 0..1.
        const float raw = trigger ? -32768.0f + v * 65535.0f : v * 32767.0f;
        // A trigger at 0.6 becomes about 6553 and at 0 becomes -32768, while a stick at -0.5
        // becomes about -16384. The clamp keeps the value inside Sint16.
        SDL_SetJoystickVirtualAxis(joystick, which, Sint16(std::lround(std::clamp(raw, -32768.0f, 32767.0f))));
        pump();
    }

    bool held(const char* input) const { return world_.keys.held.contains(input); }

    engine::world::World world_;
    std::optional<app::GamepadState> state_{std::in_place};
    std::vector<SDL_JoystickID> ids_;
    std::vector<SDL_Joystick*> joysticks_;
};

}  // namespace

TEST_F(VirtualGamepads, ButtonsPressAndReleasePadInputs) {
    SDL_Joystick* pad = attach("Test pad");
    ASSERT_EQ(state_->open().size(), 1u);
    EXPECT_STREQ(SDL_GetGamepadName(state_->open()[0]), "Test pad");

    button(pad, SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_TRUE(held("pad:a"));
    button(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
    EXPECT_TRUE(held("pad:left"));
    button(pad, SDL_GAMEPAD_BUTTON_SOUTH, false);
    EXPECT_FALSE(held("pad:a"));
    EXPECT_TRUE(world_.keys.released.contains("pad:a"));
}

TEST_F(VirtualGamepads, WhileBlockedPressesAreIgnoredButReleasesStillArrive) {
    SDL_Joystick* pad = attach("Test pad");
    button(pad, SDL_GAMEPAD_BUTTON_EAST, true, /*blocked=*/true);
    EXPECT_FALSE(held("pad:b"));
    button(pad, SDL_GAMEPAD_BUTTON_NORTH, true);
    // The release must get through the block, or the input would stay held after the button is up.
    button(pad, SDL_GAMEPAD_BUTTON_NORTH, false, /*blocked=*/true);
    EXPECT_FALSE(held("pad:y"));
}

TEST_F(VirtualGamepads, TwoPadsShareTheSameInputs) {
    SDL_Joystick* first = attach("First pad");
    SDL_Joystick* second = attach("Second pad");
    ASSERT_EQ(state_->open().size(), 2u);
    button(first, SDL_GAMEPAD_BUTTON_SOUTH, true);
    // Ends the frame so that the first pad's press no longer counts as new when the second pad
    // presses.
    world_.end_input_frame();
    button(second, SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_TRUE(world_.keys.pressed.empty());  // already held
    // The first pad still has its button down here: holds aren't counted per pad, so either pad's
    // release ends the input.
    button(second, SDL_GAMEPAD_BUTTON_SOUTH, false);
    EXPECT_FALSE(held("pad:a"));
}

TEST_F(VirtualGamepads, TriggersPressAboveHalfAndReleaseBelowAThird) {
    SDL_Joystick* pad = attach("Test pad");
    axis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.6f);
    EXPECT_TRUE(held("pad:lt"));
    // 0.4 lies between the two thresholds, so the trigger keeps its earlier state; a single
    // threshold at one half would release it here.
    axis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.4f);
    EXPECT_TRUE(held("pad:lt"));
    axis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.2f);
    EXPECT_FALSE(held("pad:lt"));
    axis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1.0f);
    EXPECT_TRUE(held("pad:rt"));
}

TEST_F(VirtualGamepads, TheLeftStickMovesAndHoldsKeysOutsideItsDeadZone) {
    SDL_Joystick* pad = attach("Test pad");
    // A small tilt is still reported as a stick value but holds no keys. SDL's y axis grows
    // downwards and the World's upwards, so 0.1 arrives as -0.1.
    axis(pad, SDL_GAMEPAD_AXIS_LEFTX, 0.15f);
    axis(pad, SDL_GAMEPAD_AXIS_LEFTY, 0.1f);
    EXPECT_NEAR(world_.keys.gamepad_stick.x, 0.15, 1e-3);
    EXPECT_NEAR(world_.keys.gamepad_stick.y, -0.1, 1e-3);
    EXPECT_TRUE(world_.keys.held.empty());

    axis(pad, SDL_GAMEPAD_AXIS_LEFTX, 0);
    axis(pad, SDL_GAMEPAD_AXIS_LEFTY, -1);  // pushed up
    EXPECT_TRUE(held("w"));
    EXPECT_NEAR(world_.keys.gamepad_stick.y, 1, 1e-3);
    axis(pad, SDL_GAMEPAD_AXIS_LEFTY, 0);
    EXPECT_FALSE(held("w"));
}

TEST_F(VirtualGamepads, TheRightStickIsKeptForTheCamera) {
    SDL_Joystick* pad = attach("Test pad");
    axis(pad, SDL_GAMEPAD_AXIS_RIGHTX, 1);
    // Unlike the left stick, the right one keeps SDL's sign for y.
    axis(pad, SDL_GAMEPAD_AXIS_RIGHTY, -0.5f);
    EXPECT_NEAR(state_->right_stick().x, 1, 1e-3);
    EXPECT_NEAR(state_->right_stick().y, -0.5, 1e-3);
    EXPECT_TRUE(world_.keys.held.empty());
}

TEST_F(VirtualGamepads, ARemovedPadIsClosed) {
    attach("Test pad");
    ASSERT_EQ(state_->open().size(), 1u);
    // The handle and id are also taken off the lists, so TearDown doesn't close or detach them a
    // second time.
    SDL_CloseJoystick(joysticks_.back());
    joysticks_.pop_back();
    SDL_DetachVirtualJoystick(ids_.back());
    ids_.pop_back();
    pump();
    EXPECT_TRUE(state_->open().empty());
}
