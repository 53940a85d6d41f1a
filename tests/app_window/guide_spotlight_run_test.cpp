// The guide's spotlight in the running app: a built-in fixture mod spotlights its screen's
// button, and the screenshot shows the accent outline around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app_runs.h"
#include "base/files.h"

namespace fs = std::filesystem;

TEST(GuideSpotlightRun, TheAccentOutlineSurroundsTheSpotlitButton) {
    TempFolder data;
    write_home(data);
    for (const auto& entry : fs::directory_iterator(fs::path(MORVIC_TEST_FIXTURES) / "app_window/guide_spotlight")) {
        const auto bytes = base::read_file(entry.path());
        ASSERT_TRUE(bytes);
        data.write("mods/@morvic/guide_spotlight/" + entry.path().filename().string(), *bytes);
    }
    expect_screen(data, "guide-spotlight", {{"MORVIC_SCREENSHOT_AT", "40"}});

    // The pulse follows the clock, so the outline's place is checked apart from the reference:
    // accent pixels lie outside the button's box, 1.5 to 6.5 points out plus the stroke.
    std::smatch box;
    const std::string log = data.read("morvic.log");
    ASSERT_TRUE(std::regex_search(log, box, std::regex(R"(spot button at ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) lit true)")))
        << log;
    const double x = std::stod(box[1]), y = std::stod(box[2]), w = std::stod(box[3]), h = std::stod(box[4]);
    const std::optional<Image> image = load_png(fs::current_path() / "guide-spotlight.png");
    ASSERT_TRUE(image);
    int min_x = image->width, min_y = image->height, max_x = -1, max_y = -1, inside = 0;
    for (int py = 0; py < int(image->height); ++py)
        for (int px = 0; px < int(image->width); ++px) {
            const uint8_t* p = &image->rgba[(size_t(py) * image->width + px) * 4];
            if (std::abs(p[0] - 234) > 24 || std::abs(p[1] - 90) > 24 || std::abs(p[2] - 54) > 24) continue;
            min_x = std::min(min_x, px), min_y = std::min(min_y, py), max_x = std::max(max_x, px), max_y = std::max(max_y, py);
            if (px > x && px < x + w && py > y && py < y + h) ++inside;
        }
    ASSERT_GE(max_x, 0) << "no accent pixels";
    EXPECT_EQ(inside, 0);
    for (const double gap : {x - min_x, max_x - (x + w), y - min_y, max_y - (y + h)}) {
        EXPECT_GE(gap, 1);
        EXPECT_LE(gap, 11);
    }
}
