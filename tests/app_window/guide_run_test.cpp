// The built-in guides panel on a mod with a two-step guide: the panel lists it, a tap starts
// it with the spotlight on the first target, Next moves the spotlight to the second and holds
// the step's run button, and Close lets the button go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_runs.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// In the docked "Guides" panel of an 800 x 450 window: the guide's button (below the built-in
// "Getting started", which lists first), then Next and Close beside the step count, above the
// step's text.
constexpr const char* kGuide = "494,82";
constexpr const char* kNext = "573,92";
constexpr const char* kClose = "618,92";

void write_tour(const TempFolder& data) {
    copy_fixture(data, "guide_tour", "tour");
    data.write("mods/tour/morvic.md", "---\ntitle: Tour\n---\nTwo buttons and a guide.\n");
    data.write("saves/current_experience.txt", "tour\n");
}

}  // namespace

TEST(GuideRun, NextMovesTheSpotlightToTheSecondTarget) {
    TempFolder data;
    write_tour(data);
    expect_screen(data, "guide-next",
                  {{"MORVIC_PANEL", "Guides"},
                   {"MORVIC_TAPS", std::string(kGuide) + ";" + kNext},
                   {"MORVIC_SCREENSHOT_AT", "160"}},
                  {}, true);
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("[tour] run held\n"));
    EXPECT_THAT(log, Not(HasSubstr("run let go")));
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
}

TEST(GuideRun, CloseLetsTheHeldInputGo) {
    TempFolder data;
    write_tour(data);
    expect_screen(data, "guide-closed",
                  {{"MORVIC_PANEL", "Guides"},
                   {"MORVIC_TAPS", std::string(kGuide) + ";" + kNext + ";" + kClose},
                   {"MORVIC_SCREENSHOT_AT", "220"}},
                  {}, true);
    const std::string log = data.read("morvic.log");
    const std::size_t held = log.find("[tour] run held\n");
    ASSERT_NE(held, std::string::npos) << log;
    EXPECT_NE(log.find("[tour] run let go\n", held), std::string::npos) << log;
}
