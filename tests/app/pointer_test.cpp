// The mouse as game input: pointer events, taps and camera drags for the mod that owns the
// pointer, and camera drags and zoom when none does.
#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>

#include <vector>

#include "app/camera_control.h"
#include "app/pointer.h"

namespace {

using engine::world::PointerEventRecord;

// The position is in window coordinates, twice the fixture's points: (400, 200) is the point (200,
// 100), which lies (100, 50) inside a view whose corner is at (100, 50).
SDL_Event button(bool down, float x, float y, uint8_t which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = which;
    e.button.down = down;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The step is passed apart from the position, so the two need not agree: a test may send dy = 5
// while y stays at 200, and the camera's turn follows the step.
SDL_Event motion(float x, float y, float dx, float dy) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

// A wheel event carries the pointer in its own mouse_x and mouse_y fields, which decide whether
// the zoom counts as being over the game.
SDL_Event wheel(float amount, float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = amount;
    e.wheel.mouse_x = x;
    e.wheel.mouse_y = y;
    return e;
}

// A game view at (100, 50)-(500, 350) in points, with two window coordinates per point.
struct Fixture {
    engine::world::World world;
    // Lives in the fixture because a drag spans several events: the press sets it, later motions
    // depend on it and the release clears it.
    bool game_drag = false;
    bool ui_mode = false;

    // Built anew for every event, so a change to ui_mode between two sends takes effect on the
    // next one.
    app::PointerSetup setup() {
        const sys::Rect view{100, 50, 500, 350};
        // The predicate gets window coordinates and halves them before comparing with the view,
        // which is in points.
        return {world, nullptr, view, 2, ui_mode, false,
                [view](float x, float y) { return view.contains(x / 2, y / 2); }};
    }
    void send(const SDL_Event& e) { app::handle_mouse(e, setup(), game_drag); }
    // The distance is in points, and each motion covers 4 of them, sent as 8 window coordinates. A
    // distance of 20 gives motions at 4, 8, 12, 16 and 20; use multiples of 4, or the release
    // lands beyond the last motion.
    void drag(float distance, uint8_t which = SDL_BUTTON_LEFT) {
        send(button(true, 400, 200, which));
        for (float moved = 4; moved <= distance; moved += 4) send(motion(400 + 2 * moved, 200, 8, 0));
        send(button(false, 400 + 2 * distance, 200, which));
    }
};

}  // namespace

// The release is at 402 / 2 - 100 = 101 in view points. That is one point from the press, too
// little for a drag, so a tap is queued at the release position as well.
TEST(PointerOwner, AClickQueuesDownAndUpAndOneTapInGameViewPoints) {
    Fixture f;
    f.world.keys.pointer_owner = 0;
    f.world.keys.drag_events = true;
    f.send(button(true, 400, 200));
    f.send(button(false, 402, 200));
    EXPECT_EQ(f.world.keys.pointer_events,
              (std::vector<PointerEventRecord>{{"down", 100, 50}, {"up", 101, 50}}));
    ASSERT_EQ(f.world.keys.taps.size(), 1u);
    EXPECT_EQ(f.world.keys.taps[0], glm::dvec2(101, 50));
}

TEST(PointerOwner, ADragWithEventsOnQueuesMovesAndNeitherTapsNorTurns) {
    Fixture f;
    f.world.keys.pointer_owner = 0;
    f.world.keys.drag_events = true;
    f.drag(20);
    const auto& events = f.world.keys.pointer_events;
    // Stops the test before events[1] is read; the least accepted is a down, two moves and an up.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().name, "down");
    EXPECT_EQ(events[1].name, "move");
    EXPECT_EQ(events.back().name, "up");
    EXPECT_TRUE(f.world.keys.taps.empty());
    EXPECT_FLOAT_EQ(f.world.camera.yaw, 0);
}

// Leaves drag_events at its default, so the movement goes to the camera and nothing is queued for
// the mod.
TEST(PointerOwner, ADragWithEventsOffTurnsTheCameraOnceItMovedEightPoints) {
    Fixture f;
    f.world.keys.pointer_owner = 0;
    f.drag(20);
    EXPECT_TRUE(f.world.keys.pointer_events.empty());
    EXPECT_TRUE(f.world.keys.taps.empty());
    // Motions at 4 points stay a press; those at 8, 12, 16 and 20 turn by 8 each.
    EXPECT_FLOAT_EQ(f.world.camera.yaw, -4 * 8 * 0.004f);
}

// One motion of 4 points would still be a press with the left button. With the right it already
// turns the camera by its 8 window coordinates.
TEST(PointerOwner, TheRightButtonDragsFromTheFirstMotion) {
    Fixture f;
    f.world.keys.pointer_owner = 0;
    f.drag(4, SDL_BUTTON_RIGHT);
    EXPECT_FLOAT_EQ(f.world.camera.yaw, -8 * 0.004f);
    EXPECT_TRUE(f.world.keys.taps.empty());
}

// The release at (10, 10) is the point (5, 5), left of and above the view. The mod has already
// seen the down, so it gets a closing cancel in place of an up, and no tap.
TEST(PointerOwner, ReleasingOutsideTheGameViewCancels) {
    Fixture f;
    f.world.keys.pointer_owner = 0;
    f.world.keys.drag_events = true;
    f.send(button(true, 400, 200));
    f.send(button(false, 10, 10));
    EXPECT_EQ(f.world.keys.pointer_events.back().name, "cancel");
    EXPECT_TRUE(f.world.keys.taps.empty());
}

// With no owner set, the press starts a drag at once, without the eight-point threshold. One
// motion counts: yaw moves by -10 * 0.004 and pitch by 5 * 0.004 from its start of 0.35. The
// identical motion after the release must add nothing.
TEST(NoPointerOwner, ALeftDragInTheGameTurnsTheCameraUntilRelease) {
    Fixture f;
    f.send(button(true, 400, 200));
    EXPECT_TRUE(f.game_drag);
    f.send(motion(410, 200, 10, 5));
    f.send(button(false, 410, 200));
    EXPECT_FALSE(f.game_drag);
    f.send(motion(420, 200, 10, 5));
    EXPECT_FLOAT_EQ(f.world.camera.yaw, -0.04f);
    EXPECT_FLOAT_EQ(f.world.camera.pitch, 0.35f + 0.02f);
    EXPECT_TRUE(f.world.keys.taps.empty());
}

TEST(NoPointerOwner, OutsideTheGameViewNothingDrags) {
    Fixture f;
    f.send(button(true, 10, 10));
    EXPECT_FALSE(f.game_drag);
    f.ui_mode = true;
    f.send(button(true, 400, 200, SDL_BUTTON_RIGHT));  // in UI mode any button over the game drags
    EXPECT_TRUE(f.game_drag);
}

TEST(NoPointerOwner, TheWheelZoomsOnlyOverTheGameItself) {
    // Over the view, and not over what the GUI draws on it (the setup's own test, as a mod's
    // screen over the game answers it): in play and with the UI up alike.
    for (const bool ui_mode : {false, true}) {
        // A new world for each mode, since the zoom changes the distance and the second pass
        // expects to start from 3.0 again.
        Fixture f;
        f.ui_mode = ui_mode;
        f.send(wheel(1, 10, 10));
        EXPECT_FLOAT_EQ(f.world.camera.distance, 3.0f) << ui_mode;
        f.send(wheel(1, 400, 200));
        EXPECT_FLOAT_EQ(f.world.camera.distance, 3.0f * 0.9f) << ui_mode;
    }
}

// Touch positions are in screen points, and the view's corner (100, 50) is taken off taps and
// pointer events: (110, 70) becomes (10, 20). GUI events keep their position.
TEST(TouchOutputs, AreAppliedRelativeToTheGameView) {
    namespace touch = engine::core::touch;
    engine::world::World world;
    world.keys.drag_events = true;
    std::vector<ui::gui::GuiInputEvent> gui;
    std::vector<touch::TouchOutput> outputs = {
        touch::GuiEvent{touch::GuiEvent::Kind::PrimaryPressed, {5, 6}},
        touch::GuiEvent{touch::GuiEvent::Kind::Touch, {5, 6}},
        touch::CameraDrag{{100, 0}},
        touch::CameraZoom{1},
        touch::InputChange{"W", true},
        touch::Tap{{110, 70}},
        touch::PointerEvent{"down", {120, 80}},
    };
    app::apply_touch_outputs(outputs, world, gui, {100, 50}, app::TouchApply::All);
    EXPECT_TRUE(outputs.empty());
    // Two GUI events go in and one comes out: the plain Touch kind has no input event of its own.
    ASSERT_EQ(gui.size(), 1u);
    EXPECT_EQ(gui[0], (ui::gui::GuiInputEvent{ui::gui::input::PointerButtonEvent{5, 6, ui::gui::PointerButton::Primary, true, {}}}));
    EXPECT_FLOAT_EQ(world.camera.yaw, -0.4f);
    EXPECT_FLOAT_EQ(world.camera.distance, 2.7f);
    // The key arrived as "W" and is held in lower case.
    EXPECT_TRUE(world.keys.held.contains("w"));
    EXPECT_EQ(world.keys.taps, (std::vector<glm::dvec2>{{10, 20}}));
    EXPECT_EQ(world.keys.pointer_events, (std::vector<engine::world::PointerEventRecord>{{"down", 20, 30}}));
}

TEST(TouchOutputs, EndingAllTouchesAppliesOnlyGuiEventsAndReleases) {
    namespace touch = engine::core::touch;
    engine::world::World world;
    // The key has to be held beforehand, or its release would prove nothing. The press of "d", the
    // tap and the zoom are dropped in this mode, so the distance stays at 3.
    world.press_input("w");
    std::vector<ui::gui::GuiInputEvent> gui;
    std::vector<touch::TouchOutput> outputs = {touch::GuiEvent{touch::GuiEvent::Kind::PointerGone, {}},
                                               touch::InputChange{"w", false}, touch::InputChange{"d", true},
                                               touch::Tap{{1, 1}}, touch::CameraZoom{3}};
    app::apply_touch_outputs(outputs, world, gui, {0, 0}, app::TouchApply::GuiAndReleases);
    EXPECT_EQ(gui.size(), 1u);
    EXPECT_TRUE(world.keys.held.empty());
    EXPECT_TRUE(world.keys.taps.empty());
    EXPECT_FLOAT_EQ(world.camera.distance, 3);
}
