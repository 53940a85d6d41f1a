// The World's input record as its producers and readers use it: names folded to lower case,
// one frame's pressed and released sets, press times, the movement direction and the edge
// rule of Buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/world.h"

using namespace engine::world;

namespace {

// Nothing is folded here, so expected names have to be written in the lower case the record
// stores.
InputNames names(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

}  // namespace

TEST(InputRecord, FoldsNamesWithTheWholeTextLowerCaseMapping) {
    World w;
    w.press_input("Space");
    w.press_input("ÄÖ");
    w.press_input("ΟΔΟΣ");  // the capital sigma at the end of a word becomes the final form
    // Queries are folded just like presses, so the case on either side does not matter: "SPACE"
    // finds the name stored as "space".
    EXPECT_TRUE(w.input_held("SPACE"));
    EXPECT_TRUE(w.input_pressed("sPaCe"));
    EXPECT_TRUE(w.input_held("äö"));
    EXPECT_TRUE(w.input_held("Äö"));
    EXPECT_EQ(w.keys.held, names({"space", "äö", "οδος"}));
    EXPECT_FALSE(w.input_held("space "));  // names are not trimmed
}

// One World runs through all the steps, so each row starts from what the row before left behind
// and the rows cannot be reordered.
TEST(InputRecord, FrameEdgeCases) {
    struct Step {
        const char* what;
        std::function<void(World&)> act;
        InputNames held, pressed, released;
    };
    const Step steps[] = {
        {"a second press keeps the first press time",
         [](World& w) {
             // The clock is set by hand so that the two presses carry different times; the check
             // for 2 after the loop shows that the press at 3 did not overwrite it.
             w.keys.clock = 2;
             w.press_input("space");
             w.keys.clock = 3;
             w.press_input("Space");
         },
         names({"space"}), names({"space"}), {}},
        {"held from an earlier frame is never pressed again",
         [](World& w) {
             // Ending the frame empties the pressed set first; otherwise "space" would still be in
             // it from the row above and the check would prove nothing.
             w.end_input_frame();
             w.press_input("space");
         },
         names({"space"}), {}, {}},
        {"releasing what is not held changes nothing",
         [](World& w) { w.release_input("e"); }, names({"space"}), {}, {}},
        {"pressed and released in one frame stays pressed until the frame ends",
         [](World& w) {
             // "e" leaves the held set at once yet stays in the other two, so a reader that looks
             // once a frame still notices the tap.
             w.press_input("e");
             w.release_input("E");
         },
         names({"space"}), names({"e"}), names({"e"})},
        {"the frame's end forgets both sets", [](World& w) { w.end_input_frame(); }, names({"space"}), {}, {}},
    };
    World w;
    for (const Step& step : steps) {
        step.act(w);
        EXPECT_EQ(w.keys.held, step.held) << step.what;
        EXPECT_EQ(w.keys.pressed, step.pressed) << step.what;
        EXPECT_EQ(w.keys.released, step.released) << step.what;
        // A release drops the name's press time too, so there is one time for each held name.
        EXPECT_EQ(w.keys.press_times.size(), w.keys.held.size()) << step.what;
    }
    EXPECT_EQ(w.keys.press_times.at("space"), 2);
    EXPECT_FALSE(w.input_pressed("e"));
    EXPECT_FALSE(w.input_held("e"));
}

TEST(InputRecord, APausedFrameHoldsButNeverPresses) {
    World w;
    w.tick(0.5);
    EXPECT_EQ(w.keys.clock, 0.5);
    // While paused the run loop presses, skips the mods' update and the tick, and ends the frame.
    w.press_input("w");
    // No second tick ran, so the clock is still 0.5, but ending the frame drops the press: once
    // the game runs again, "w" counts as held and not as newly pressed.
    w.end_input_frame();
    EXPECT_TRUE(w.input_held("w"));
    EXPECT_FALSE(w.input_pressed("w"));
    EXPECT_EQ(w.keys.press_times.at("w"), 0.5);
    w.tick(0.25);
    EXPECT_EQ(w.keys.clock, 0.75);
    EXPECT_EQ(w.keys.press_times.at("w"), 0.5);  // the reset keeps held names and their times
}

TEST(InputRecord, MovementDirection) {
    const double diagonal = 1 / std::sqrt(2.0);
    struct Case {
        const char* what;
        std::vector<const char*> held;
        glm::dvec2 pad{0}, touch{0}, guide{0};
        glm::dvec2 want;
    };
    // Sources are tried in the order touch stick, guide's stick, pad past its dead zone, keys, and
    // the first one in use decides alone. The pad rows fit a dead zone of 0.2 with the rest
    // stretched to the full range: (0.6 - 0.2) / 0.8 = 0.5, and 1 stays 1.
    const Case cases[] = {
        {"nothing", {}, {}, {}, {}, {0, 0}},
        {"w and d", {"w", "d"}, {}, {}, {}, {diagonal, diagonal}},
        {"a and d cancel", {"a", "d"}, {}, {}, {}, {0, 0}},
        {"up and w are one direction", {"up", "w"}, {}, {}, {}, {0, 1}},
        {"left and s", {"left", "s"}, {}, {}, {}, {-diagonal, -diagonal}},
        {"a pad inside its dead zone leaves the keys", {"w"}, {0.15, 0.1}, {}, {}, {0, 1}},
        {"a pad past its dead zone", {"w"}, {0.6, 0}, {}, {}, {0.5, 0}},
        {"a pad at full deflection", {}, {1, 0}, {}, {}, {1, 0}},
        {"a pad pushed beyond 1 is held to length 1", {}, {0, -1.4}, {}, {}, {0, -1}},
        {"the touch stick wins unchanged", {"a"}, {1, 0}, {0.3, 0.4}, {0, 1}, {0.3, 0.4}},
        {"the guide's stick before the pad", {}, {1, 0}, {}, {-0.2, 0.1}, {-0.2, 0.1}},
        {"keys are exact names", {"W", "right "}, {}, {}, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        World w;
        // Inserted past `press_input`, which would fold "W" to "w" and make the last row move.
        for (const char* name : c.held) w.keys.held.insert(name);
        w.keys.gamepad_stick = c.pad;
        w.keys.touch_stick = c.touch;
        w.keys.guide_stick = c.guide;
        const glm::dvec2 got = movement_direction(w);
        EXPECT_NEAR(got.x, c.want.x, 1e-12) << c.what;
        EXPECT_NEAR(got.y, c.want.y, 1e-12) << c.what;
    }
}

TEST(InputRecord, ButtonEdgesFollowTheFirstDownAndTheLastUp) {
    using Edges = std::pair<bool, bool>;
    const std::vector<std::string> jump{"space", "pad:a"};
    struct Frame {
        const char* what;
        std::function<void(World&)> act;
        Edges want;
    };
    // The names act as one button, reported as (went down, went up). Held names carry over between
    // rows, so the third row still has pad:a down from the second. A tap gives both edges although
    // nothing is held before or after it.
    const Frame frames[] = {
        {"space goes down", [](World& w) { w.press_input("space"); }, {true, false}},
        {"pad:a goes down while space is held", [](World& w) { w.press_input("pad:a"); }, {false, false}},
        {"space goes up while pad:a is held", [](World& w) { w.release_input("space"); }, {false, false}},
        {"pad:a goes up last", [](World& w) { w.release_input("pad:a"); }, {false, true}},
        {"nothing happens", [](World&) {}, {false, false}},
        {"both go down together", [](World& w) { w.press_input("pad:a"), w.press_input("space"); }, {true, false}},
        {"both go up together", [](World& w) { w.release_input("pad:a"), w.release_input("space"); }, {false, true}},
        {"a tap in one frame", [](World& w) { w.press_input("space"), w.release_input("space"); }, {true, true}},
        {"other names are not sources", [](World& w) { w.press_input("e"); }, {false, false}},
    };
    World w;
    for (const Frame& frame : frames) {
        frame.act(w);
        // The edge is read before the frame ends, because ending it clears the pressed and
        // released sets.
        EXPECT_EQ(button_edge(jump, w), frame.want) << frame.what;
        w.end_input_frame();
    }
    w.press_input("space");
    EXPECT_EQ(button_edge({}, w), Edges(false, false));
    EXPECT_EQ(button_edge({"SPACE"}, w), Edges(false, false));  // sources are compared exactly
}
