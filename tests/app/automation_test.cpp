// The environment-driven schedules of the run loop: window size, screenshot frame, key and
// tap scripts, and screenshot file names.
#include <gtest/gtest.h>

#include <vector>

#include "app/automation.h"

using app::KeyStep;
using app::TapStep;
using app::WindowSize;

// Each half is a decimal number of at most 32 bits with at most one leading plus, parted by a
// lower-case x. 4294967295 is the largest that fits, and 4294967296 is refused, not clamped.
TEST(WindowSizeVariable, ParsesWidthXHeightAndRefusesEverythingElse) {
    const std::vector<std::pair<std::string, std::optional<WindowSize>>> cases = {
        {"800x600", WindowSize{800, 600}},
        {"+800x+600", WindowSize{800, 600}},
        {"4294967295x1", WindowSize{4294967295u, 1}},  // parses; the window creation then refuses it
        {"800X600", std::nullopt},
        {"800x", std::nullopt},
        {"x600", std::nullopt},
        {"-800x600", std::nullopt},
        {"800x600x2", std::nullopt},
        {"4294967296x600", std::nullopt},
        {" 800x600", std::nullopt},
        {"++800x600", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(app::parse_window_size(text), expected) << text;
}

// Zero is a frame number like any other and does not mean missing. The largest 64-bit value is
// kept, while one more overflows and falls back to 120.
TEST(ScreenshotFrameVariable, DefaultsTo120WhenMissingOrNotANumber) {
    EXPECT_EQ(app::parse_screenshot_frame(std::nullopt), 120u);
    EXPECT_EQ(app::parse_screenshot_frame("10"), 10u);
    EXPECT_EQ(app::parse_screenshot_frame("+10"), 10u);
    EXPECT_EQ(app::parse_screenshot_frame("0"), 0u);
    EXPECT_EQ(app::parse_screenshot_frame("18446744073709551615"), 18446744073709551615u);
    for (const char* bad : {"", "ten", "-1", "10 ", "1e3", "18446744073709551616"})
        EXPECT_EQ(app::parse_screenshot_frame(std::string(bad)), 120u) << bad;
}

TEST(KeyScript, EachCharacterIsPressedEveryTwentyFramesFromThirtyAndReleasedTwoLater) {
    // Character i goes down at frame 30 + 20 * i and up two frames later, so "d" with i = 1 gets
    // 50 and 52. Walking 200 frames also proves that nothing happens in between or after the last
    // character.
    std::vector<std::pair<uint64_t, KeyStep>> steps;
    for (uint64_t frame = 0; frame < 200; ++frame)
        if (auto step = app::key_script_step("wd", frame)) steps.emplace_back(frame, *step);
    const std::vector<std::pair<uint64_t, KeyStep>> expected = {
        {30, {"w", true}}, {32, {"w", false}}, {50, {"d", true}}, {52, {"d", false}}};
    EXPECT_EQ(steps, expected);
}

TEST(KeyScript, CountsCharactersNotBytes) {
    // "é" is two bytes; "x" is still the second input.
    EXPECT_EQ(app::key_script_step("\xC3\xA9x", 30), (KeyStep{"\xC3\xA9", true}));
    // Counted in bytes, "x" would have index 2 and be pressed at frame 70; counted in characters
    // it has index 1, giving frame 50.
    EXPECT_EQ(app::key_script_step("\xC3\xA9x", 50), (KeyStep{"x", true}));
    EXPECT_EQ(app::key_script_step("\xC3\xA9x", 70), std::nullopt);
    EXPECT_EQ(app::key_script_step("", 30), std::nullopt);
}

TEST(TapScript, EntriesAreDownMotionUpInThreeFramesEverySixtyFramesFromSixty) {
    // Entry i starts at frame 60 + 60 * i. The empty entry between the two semicolons still uses
    // up its slot, so frame 120 stays silent and the third entry starts at 60 + 2 * 60 = 180.
    std::vector<std::pair<uint64_t, TapStep>> steps;
    for (uint64_t frame = 0; frame < 400; ++frame)
        if (auto step = app::tap_script_step("100,200;;300,400", frame)) steps.emplace_back(frame, *step);
    using K = TapStep::Kind;
    const std::vector<std::pair<uint64_t, TapStep>> expected = {
        {60, {K::Down, 100, 200}},  {61, {K::Motion, 100, 200}}, {62, {K::Up, 100, 200}},
        {180, {K::Down, 300, 400}}, {181, {K::Motion, 300, 400}}, {182, {K::Up, 300, 400}}};
    EXPECT_EQ(steps, expected);
}

TEST(TapScript, MalformedEntriesDoNothing) {
    // Frame 60 belongs to the first entry, so "100;200" fails because "100" has no second
    // coordinate, and "1,2,3" because it has one too many.
    for (const char* taps : {"100", "100,", ",200", "a,b", "100;200", "1,2,3"})
        EXPECT_EQ(app::tap_script_step(taps, 60), std::nullopt) << taps;
    // Signs and fractions are accepted in both coordinates.
    EXPECT_EQ(app::tap_script_step("-1.5,+2", 60), (TapStep{TapStep::Kind::Down, -1.5f, 2.0f}));
}

TEST(ScreenshotFileName, WholeSecondsSinceTheEpochAndZeroBeforeIt) {
    using namespace std::chrono;
    // The 999 milliseconds are cut off, not rounded up to the next second.
    EXPECT_EQ(app::screenshot_file_name(system_clock::time_point(seconds(1700000000) + milliseconds(999))),
              "screenshot-1700000000.png");
    EXPECT_EQ(app::screenshot_file_name(system_clock::time_point(seconds(-5))), "screenshot-0.png");
}
