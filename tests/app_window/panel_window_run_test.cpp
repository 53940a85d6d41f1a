// A built-in tool panel as a floating window in the running app: one widget of each kind,
// photographed and compared with its reference, and a tap on its tile's play button that
// reaches the mod as the chosen entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_runs.h"

namespace {

// The tile's play button in the panel's window, which opens at the window's top-right corner.
constexpr const char* kPlayButton = "735,218";

void write_panel_mod(const TempFolder& data) {
    write_home(data);
    copy_fixture(data, "panel_test", "@morvic/panel_test");
}

}  // namespace

TEST(PanelWindowRun, EveryWidgetKindInAFloatingPanel) {
    TempFolder data;
    write_panel_mod(data);
    expect_screen(data, "panel-window", {{"MORVIC_SCREENSHOT_AT", "40"}});
}

TEST(PanelWindowRun, TappingTheTilesPlayButtonChoosesPlay) {
    TempFolder data;
    write_panel_mod(data);
    expect_screen(data, "panel-window-tapped", {{"MORVIC_TAPS", kPlayButton}, {"MORVIC_SCREENSHOT_AT", "90"}});
    EXPECT_NE(data.read("morvic.log").find("chosen Play"), std::string::npos) << data.read("morvic.log");
}
