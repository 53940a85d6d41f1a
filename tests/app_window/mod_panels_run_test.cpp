// Tool panels of a built-in mod docked, as a page and as a modal in the running app, with two
// mods' corner buttons in one row: photographed and compared with its reference, then a tap
// on the backdrop that closes the modal and one on the other mod's button that reaches it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_runs.h"

namespace {

// The second corner button, at the right end of the row in the game view's corner.
constexpr const char* kHop = "384,408";

void write_mods(const TempFolder& data) {
    write_home(data);
    copy_fixture(data, "panels_test", "@morvic/panels_test");
    copy_fixture(data, "corner_test", "corner_test");
}

}  // namespace

TEST(ModPanelsRun, DockModalAndPageWithTwoModsCornerButtons) {
    TempFolder data;
    write_mods(data);
    expect_screen(data, "mod-panels", {{"MORVIC_PANEL", "Ask"}, {"MORVIC_SCREENSHOT_AT", "40"}});
}

TEST(ModPanelsRun, TheBackdropClosesTheModalAndTheOtherModsButtonRunsItsCallback) {
    TempFolder data;
    write_mods(data);
    // The first tap lands on the modal's backdrop, the second on the button.
    expect_screen(data, "mod-panels-tapped",
                  {{"MORVIC_PANEL", "Ask"}, {"MORVIC_TAPS", std::string(kHop) + ";" + kHop}, {"MORVIC_SCREENSHOT_AT", "150"}});
    EXPECT_NE(data.read("morvic.log").find("hopped"), std::string::npos) << data.read("morvic.log");
}
