/*
 * Checks how a saved window placement is read from text, fitted to the displays present, and
 * written back as the window moves. Reading and fitting give an optional result, empty when the
 * text or the position can't be used. Writing goes through a tracker that remembers its last
 * write. Times are passed in as offsets from one start point, so no test has to sleep.
 */
#include "sys/window_state.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

using sys::SavedPlacement;
using sys::WindowPlacement;

TEST(WindowPlacement, ReadingRules) {
    struct Case {
        const char* text;
        std::optional<SavedPlacement> expected;
    };
    // A place needs exactly four numbers with a positive width and height. Words that aren't
    // numbers are skipped, so "1 two 2 3 4" still gives four. The last place line wins, "true"
    // doesn't set a flag, and a \xff byte rejects the whole text.
    const Case cases[] = {
        {"place = 10 20 800 600\n", SavedPlacement{{10, 20, 800, 600}, false, false}},
        {"place = -5 +7 800 600\r\nmaximized = 1\nfullscreen = 1\n", SavedPlacement{{-5, 7, 800, 600}, true, true}},
        {"place = 1 2 3\n", std::nullopt},
        {"place = 1 2 3 4 5\nmaximized = 1\n", std::nullopt},
        {"place = 1 two 2 3 4\n", SavedPlacement{{1, 2, 3, 4}, false, false}},
        {"place = 1 2 0 600\n", std::nullopt},
        {"place = 1 2 -800 600\n", std::nullopt},
        {"place = 1 2 800 600\nmaximized = true\n", SavedPlacement{{1, 2, 800, 600}, false, false}},
        {"place = 1 2 3 4\nplace = 5 6 7 8\nno equals sign\n", SavedPlacement{{5, 6, 7, 8}, false, false}},
        {"maximized = 1\n", std::nullopt},
        {"place = 1 2 800 600\n\xff", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowPlacement::parse(c.text), c.expected) << c.text;
}

TEST(WindowPlacement, FitsToAPresentDisplay) {
    const std::vector<sys::DisplayBounds> displays{{0, 0, 1920, 1040}, {1920, 0, 1280, 1000}};
    auto fit = [&](SavedPlacement p) { return WindowPlacement::fit_to_displays(p, displays); };
    EXPECT_EQ(fit({{100, 100, 100, 100}})->place, (sys::WindowRect{100, 100, 320, 200}));
    EXPECT_EQ(fit({{2000, 100, 3000, 5000}})->place, (sys::WindowRect{1920, 0, 1280, 1000})) << "second display";
    // 1500 + 1000 = 2500 passes the right edge at 1920, so x becomes 1920 - 1000 = 920 and the
    // size stays.
    EXPECT_EQ(fit({{1500, 100, 1000, 500}})->place, (sys::WindowRect{920, 100, 1000, 500})) << "moved to stay on the first";
    EXPECT_FALSE(fit({{5000, 100, 800, 600}})) << "its display was removed";
    EXPECT_FALSE(fit({{100, 0, 800, 600}})) << "the strip above the window lies off every display";
    EXPECT_TRUE(fit({{100, 100, 800, 600}, true, true})->maximized);
    EXPECT_EQ(WindowPlacement::fit_to_displays({{0, 40, 800, 600}}, {{0, 0, 300, 150}})->place,
              (sys::WindowRect{0, 0, 300, 150})) << "a display below the minimum size: its own size";
}

TEST(WindowPlacement, WritesAtMostEveryHalfSecondAndAlwaysAtTheEnd) {
    TempFolder saves;
    const auto t0 = WindowPlacement::Clock::now();
    WindowPlacement tracker(std::nullopt, t0);
    auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };

    tracker.observe({{10, 10, 800, 600}}, saves.path(), at(100));
    tracker.observe({{20, 10, 800, 600}}, saves.path(), at(300));
    EXPECT_FALSE(std::filesystem::exists(saves / "window.txt"));
    // The half second counts from t0, so 600 ms is late enough, and the newest rectangle is
    // written, not the ones held back.
    tracker.observe({{30, 10, 800, 600}}, saves.path(), at(600));
    EXPECT_EQ(saves.read("window.txt"), "place = 30 10 800 600\nmaximized = 0\nfullscreen = 0\n");

    // Maximized: the last windowed rectangle is kept, with the flag.
    tracker.observe({{0, 0, 1920, 1040}, true, false}, saves.path(), at(700));
    // This is 200 ms after the last write: save doesn't wait for the interval as observe does.
    tracker.save(saves.path(), false, true, at(800));
    EXPECT_EQ(saves.read("window.txt"), "place = 30 10 800 600\nmaximized = 1\nfullscreen = 0\n");

    std::filesystem::remove(saves / "window.txt");
    // The tracker compares with what it remembers writing, not with the disk, so the deleted file
    // doesn't come back.
    tracker.save(saves.path(), false, true, at(900));
    EXPECT_FALSE(std::filesystem::exists(saves / "window.txt")) << "unchanged since the last write";
}

TEST(WindowPlacement, AnAppliedPlacementCountsAsWritten) {
    TempFolder saves;
    const auto t0 = WindowPlacement::Clock::now();
    const SavedPlacement applied{{5, 6, 700, 500}, false, false};
    WindowPlacement tracker(applied, t0);
    tracker.save(saves.path(), false, false, t0);
    EXPECT_FALSE(std::filesystem::exists(saves / "window.txt"));
    // x is 6 where the applied placement had 5, so this writes, creating the missing folders
    // first.
    tracker.observe({{6, 6, 700, 500}}, (saves / "new/folder"), t0 + std::chrono::seconds(1));
    EXPECT_EQ(saves.read("new/folder/window.txt"), "place = 6 6 700 500\nmaximized = 0\nfullscreen = 0\n");
}
