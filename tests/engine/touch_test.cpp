/*
 * Drives the touch controls with scripted finger events and compares the records they put out: key
 * changes, camera drags and zooms, taps, GUI and pointer events. Each test sends through Fingers,
 * whose controls carry over from one event to the next, so the sends of a test build on each other
 * and their order matters. What a finger does is settled by where it goes down and by flags such
 * as pointer_taken or game_covered, which the tests therefore set before the first Down. The last
 * two tests call the key and overlay helpers directly, without fingers.
 */
#include "engine/core/touch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine::core::touch;

namespace {

const Rect kView{0, 0, 1000, 600};

struct Fingers {
    TouchControls controls;
    std::vector<TouchOutput> out;
    // No GUI anywhere by default, so a finger inside kView reaches the game unless a test replaces
    // this or sets game_covered.
    GuiCoversPoint gui_covers = [](glm::vec2) { return false; };

    std::vector<TouchOutput> send(uint64_t id, glm::vec2 p, Phase phase) {
        // Emptied first, so the returned copy holds this event's records alone.
        out.clear();
        pointer_event(controls, id, p, phase, kView, gui_covers, out);
        return out;
    }
    // Keeps the records of one type in their order and drops the rest, so a check on taps does not
    // depend on what else the event gave.
    template <typename T>
    std::vector<T> only(const std::vector<TouchOutput>& records) {
        std::vector<T> found;
        for (const TouchOutput& r : records)
            if (auto* t = std::get_if<T>(&r)) found.push_back(*t);
        return found;
    }
};

}  // namespace

TEST(Touch, StickPressesDirectionThenRunAndReleasesEverything) {
    Fingers f;
    const glm::vec2 origin(100, 500);
    EXPECT_TRUE(f.send(1, origin, Phase::Down).empty()) << "no keys until the stick moves";
    // Y grows downwards, so -30 pushes the stick up. Half a vector for 30 points means full
    // deflection at 60.
    EXPECT_EQ(f.send(1, origin + glm::vec2(0, -30), Phase::Move), (std::vector<TouchOutput>{InputChange{"W", true}}));
    EXPECT_EQ(f.controls.stick->vector, glm::vec2(0, -0.5f));
    // W is already held and is not sent again; only the run key is new. 90 / 60 would be 1.5,
    // hence the clamp checked below.
    EXPECT_EQ(f.send(1, origin + glm::vec2(0, -90), Phase::Move), (std::vector<TouchOutput>{InputChange{"Left Shift", true}}));
    EXPECT_EQ(f.controls.stick->vector, glm::vec2(0, -1)) << "clamped to length 1";
    EXPECT_EQ(f.send(1, origin, Phase::Up),
              (std::vector<TouchOutput>{InputChange{"W", false}, InputChange{"Left Shift", false}}));
    EXPECT_FALSE(f.controls.stick);
}

TEST(Touch, StickRegionFingerBecomesLookWhenPointerTakenOrStickBusy) {
    Fingers f;
    f.controls.pointer_taken = true;
    f.send(1, {100, 500}, Phase::Down);
    EXPECT_EQ(f.controls.touches.at(1).role, TouchRole::Look);

    Fingers g;
    g.send(1, {100, 500}, Phase::Down);
    // Also within the stick's region, but finger 1 holds the stick.
    g.send(2, {150, 520}, Phase::Down);
    EXPECT_EQ(g.controls.touches.at(1).role, TouchRole::Stick);
    EXPECT_EQ(g.controls.touches.at(2).role, TouchRole::Look);
}

TEST(Touch, PinchZoomsInStepsOfNinetyPercent) {
    Fingers f;
    f.send(1, {500, 100}, Phase::Down);
    f.send(2, {600, 100}, Phase::Down);
    EXPECT_TRUE(f.controls.pinch_active);
    // The fingers go from 100 to 110 points apart, a ratio of 1.1, and ln 1.1 is about 0.0953.
    auto zoom = f.only<CameraZoom>(f.send(2, {610, 100}, Phase::Move));
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_NEAR(zoom[0].steps, std::log(1.1f) / kZoomStep, 1e-4f);
    // The check above would pass with any kZoomStep; this one pins it to about 0.105, which is -ln
    // 0.9.
    EXPECT_NEAR(zoom[0].steps, 0.905f, 1e-3f);
    f.send(2, {610, 100}, Phase::Up);
    EXPECT_FALSE(f.controls.pinch_active);
}

TEST(Touch, ShortLookTouchIsATapOnlyWhileAModHoldsThePointer) {
    Fingers f;
    f.controls.pointer_taken = true;
    f.send(1, {500, 100}, Phase::Down);
    // 5 points is under the 8 that end a tap, so the camera stays still and the lift below still
    // counts, at the place where the finger left.
    EXPECT_TRUE(f.only<CameraDrag>(f.send(1, {505, 100}, Phase::Move)).empty());
    EXPECT_EQ(f.only<Tap>(f.send(1, {505, 100}, Phase::Up)), (std::vector<Tap>{{{505, 100}}}));

    f.send(2, {500, 100}, Phase::Down);
    EXPECT_EQ(f.only<CameraDrag>(f.send(2, {508, 100}, Phase::Move)), (std::vector<CameraDrag>{{{16, 0}}}))
        << "8 points ends the tap, and that move already turns the camera";
    // Drags are measured from the previous move and doubled: 2 points give 4, as 8 gave 16 above.
    EXPECT_EQ(f.only<CameraDrag>(f.send(2, {510, 100}, Phase::Move)), (std::vector<CameraDrag>{{{4, 0}}}));
    EXPECT_TRUE(f.only<Tap>(f.send(2, {510, 100}, Phase::Up)).empty());

    // Neither finger moves, yet both lose their tap, even finger 4, which is alone by the time it
    // lifts.
    f.send(3, {500, 100}, Phase::Down);
    f.send(4, {700, 100}, Phase::Down);
    EXPECT_TRUE(f.only<Tap>(f.send(3, {500, 100}, Phase::Up)).empty()) << "two fingers: no taps";
    EXPECT_TRUE(f.only<Tap>(f.send(4, {700, 100}, Phase::Up)).empty());
}

TEST(Touch, ButtonsAreLaidOutInRowsOfFourAndTestedFirst) {
    EXPECT_EQ(button_centre(kView, 0), glm::vec2(936, 464));
    EXPECT_EQ(button_centre(kView, 1), glm::vec2(844, 492));
    EXPECT_EQ(button_centre(kView, 2), glm::vec2(916, 372));
    EXPECT_EQ(button_centre(kView, 3), glm::vec2(832, 400));
    // The pattern repeats every four buttons, 200 points higher each time: 464, 264, 64.
    EXPECT_EQ(button_centre(kView, 4), glm::vec2(936, 264));
    EXPECT_EQ(button_centre(kView, 8), glm::vec2(936, 64));

    Fingers f;
    f.controls.buttons = {"touch:jump", "touch:camera"};
    f.gui_covers = [](glm::vec2) { return true; };  // a GUI window over the buttons
    EXPECT_EQ(f.send(1, {844, 492}, Phase::Down), (std::vector<TouchOutput>{InputChange{"touch:camera", true}}));
    EXPECT_EQ(f.send(1, {844, 492}, Phase::Up), (std::vector<TouchOutput>{InputChange{"touch:camera", false}}));
    EXPECT_EQ(button_label("touch:jump"), "Jump");
    // A doubled prefix leaves no trace in the label.
    EXPECT_EQ(button_label("touch:touch:x"), "X");
}

TEST(Touch, FingersOffTheGameGoToTheGuiOneAtATime) {
    Fingers f;
    f.controls.game_covered = true;
    const glm::vec2 p(500, 100);
    // The pointer is moved to the spot before it is pressed there, and the raw touch follows the
    // mouse-style events.
    EXPECT_EQ(f.send(1, p, Phase::Down),
              (std::vector<TouchOutput>{GuiEvent{GuiEvent::Kind::PointerMoved, p}, GuiEvent{GuiEvent::Kind::PrimaryPressed, p},
                                        GuiEvent{GuiEvent::Kind::Touch, p, 1, Phase::Down}}));
    EXPECT_TRUE(f.send(2, {1200, 100}, Phase::Down).empty()) << "a second GUI finger is ignored";
    EXPECT_TRUE(f.send(2, {1200, 100}, Phase::Up).empty());
    // A cancelled finger still releases the button before the pointer goes, so the GUI is not left
    // with a press that never ends.
    EXPECT_EQ(f.send(1, p, Phase::Cancel),
              (std::vector<TouchOutput>{GuiEvent{GuiEvent::Kind::PrimaryReleased, p}, GuiEvent{GuiEvent::Kind::PointerGone, p},
                                        GuiEvent{GuiEvent::Kind::Touch, p, 1, Phase::Cancel}}));
}

TEST(Touch, PointerDragGivesRawEventsAndCancelAllEndsEverything) {
    Fingers f;
    f.controls.pointer_drag = true;
    EXPECT_EQ(f.send(1, {500, 100}, Phase::Down), (std::vector<TouchOutput>{PointerEvent{"down", {500, 100}}}));
    EXPECT_EQ(f.send(1, {520, 100}, Phase::Move), (std::vector<TouchOutput>{PointerEvent{"move", {520, 100}}}));

    Fingers g;
    g.send(1, {100, 500}, Phase::Down);
    g.send(1, {100, 440}, Phase::Move);
    // The move's two presses are still in out, since only send empties it.
    g.out.clear();
    cancel_all(g.controls, g.out);
    EXPECT_EQ(g.out, (std::vector<TouchOutput>{InputChange{"W", false}, InputChange{"Left Shift", false}}));
    EXPECT_TRUE(g.controls.touches.empty());
    EXPECT_TRUE(f.send(9, {1, 1}, Phase::Move).empty()) << "unknown ids are ignored";
}

TEST(Touch, StickToKeysReleasesBeforePressing) {
    std::vector<std::string> held{"W", "A"};
    // W stays held and gives no record. A goes up before D goes down, so the opposite keys are
    // never held together.
    EXPECT_EQ(stick_to_keys(held, 0.5f, -0.5f, true),
              (std::vector<std::pair<std::string, bool>>{{"A", false}, {"D", true}, {"Left Shift", true}}));
    EXPECT_EQ(held, (std::vector<std::string>{"W", "D", "Left Shift"}));
}

TEST(Touch, OverlayFadesOutAfterThreeSeconds) {
    TouchControls c;
    const auto t0 = Clock::now();
    EXPECT_FALSE(overlay(c, kView, t0)) << "nothing before the first touch";
    c.last_touch = t0;
    // Halfway through the fade, which runs from 3 to 4 seconds after the last touch.
    EXPECT_FLOAT_EQ(overlay(c, kView, t0 + std::chrono::milliseconds(3500))->opacity, 0.5f);
    EXPECT_FALSE(overlay(c, kView, t0 + std::chrono::seconds(4)));
    // A view without width gives no overlay, however recent the touch.
    EXPECT_FALSE(overlay(c, Rect{0, 0, 0, 600}, t0));
    const Overlay idle = *overlay(c, kView, t0);
    ASSERT_EQ(idle.circles.size(), 1u);
    EXPECT_EQ(idle.circles[0].centre, glm::vec2(90, 500));
}
