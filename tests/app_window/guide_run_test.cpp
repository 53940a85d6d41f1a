// The built-in guides panel on a mod with a two-step guide: the panel lists it, a tap starts
// it with the spotlight on the first target, Next moves the spotlight to the second and holds
// the step's run button, and Close lets the button go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_runs.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// In the docked "Guides" panel of an 800 x 450 window: the guide's button (below the built-in
// "Getting started" and "Making mods", which list first), then Next and Close beside the step
// count, above the step's text.
constexpr const char* kGuide = "494,111";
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

// An ordinary mod's guide that calls itself "Getting started", with a direction override in its
// title and a first step that would switch the experience: it lists after the built-in guides
// under its mod's name, reaches the accessibility tree escaped as it is drawn, and switches the
// experience only when its step's button is tapped.
TEST(GuideRun, AnotherModsGuideListsLastEscapedAndSwitchesOnlyWhenTapped) {
    TempFolder data;
    write_tour(data);
    data.write("mods/stray/mod.rn", "pub fn init() {}\n");
    data.write("mods/stray/guides/start.json",
               R"({"title":"Getting started\u202e","priority":-1000000,)"
               R"("steps":[{"text":"Off you go.","input":{"kind":"experience","name":"other"}}]})");
    data.write("mods/other/morvic.md", "---\ntitle: Other\n---\nSomewhere else.\n");
    data.write("mods/other/mod.rn", "pub fn init() {}\n");
    LiveApp app(data, "800x450", {{"MORVIC_PANEL", "Guides"}});
    ASSERT_TRUE(app.wait_for("[@morvic/guide] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    const std::string stray = "Getting started\\u{202e} (from stray)";
    ASSERT_TRUE(app.wait_for_widget(stray)) << app.tree_text();
    std::vector<std::string> listed;
    for (const LiveWidget& w : app.widgets())
        if (w.role == "button" && w.bounds && w.bounds->at(0) > 400 && w.bounds->at(1) > 40) listed.push_back(w.label);
    EXPECT_THAT(listed, testing::ElementsAre("Getting started", "Making mods", stray, "Getting around (from tour)"))
        << app.tree_text();

    ASSERT_TRUE(app.click(stray));
    ASSERT_TRUE(app.wait_for_widget("Switch to other")) << app.tree_text();
    app.wait_frames(10);
    EXPECT_THAT(app.seen(), Not(HasSubstr("experience: other"))) << "the step waits for its tap";
    ASSERT_TRUE(app.click("Switch to other"));
    EXPECT_TRUE(app.wait_for("experience: other\n")) << app.seen();
}

// Another mod's guide whose title trails 200 spaces, a tab and a line break lists with whose it
// is in sight, inside the window, and plays under its trimmed title.
TEST(GuideRun, APaddedTitleKeepsWhoseGuideItIsInSight) {
    TempFolder data;
    write_tour(data);
    data.write("mods/stray/mod.rn", "pub fn init() {}\n");
    data.write("mods/stray/guides/start.json", R"({"title":"Getting  started)" + std::string(200, ' ') +
                                                   R"(\t\n","steps":[{"text":"Off you go."}]})");
    LiveApp app(data, "800x450", {{"MORVIC_PANEL", "Guides"}});
    ASSERT_TRUE(app.wait_for("[@morvic/guide] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    const std::string stray = "Getting started (from stray)";
    ASSERT_TRUE(app.wait_for_widget(stray)) << app.tree_text();
    const std::optional<LiveWidget> button = app.wait_for_still(stray);
    ASSERT_TRUE(button && button->bounds) << app.tree_text();
    EXPECT_LE(button->bounds->at(2), 800) << app.tree_text();
    photograph(app, "guide-padded-title");
    ASSERT_TRUE(app.click(stray));
    ASSERT_TRUE(app.wait_for_widget("Step 1 of 1")) << app.tree_text();
    EXPECT_TRUE(app.shows("Getting started")) << app.tree_text();
}
