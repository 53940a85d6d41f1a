// The getting-started guide walked as a new author reads it, by real X input on a fresh data
// folder: every step is done as its text says, and what the text promises is checked on screen.
// The guide's Back, Next and Close keep their place from step to step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_runs.h"
#include "live_app.h"
#include "private_home.h"

using testing::HasSubstr;

namespace {

// The texts of the shipped guide's steps, as the Guides panel shows them.
std::vector<std::string> step_texts() {
    const auto file = base::read_file(MORVIC_MODS "/@morvic/guide/guides/getting-started.json");
    std::vector<std::string> texts;
    if (!file) return texts;
    const nlohmann::json guide = nlohmann::json::parse(*file);
    for (const auto& step : guide["steps"]) texts.push_back(step["text"].get<std::string>());
    return texts;
}

// Presses Next, which must sit where it sat on the step before.
void next(LiveApp& app, const std::array<int, 4>& where, const std::string& then) {
    const std::optional<LiveWidget> button = app.wait_for_still("Next");
    ASSERT_TRUE(button && button->bounds) << app.tree_text();
    EXPECT_EQ(*button->bounds, where) << "Next keeps its place";
    app.click(*button);
    ASSERT_TRUE(app.wait_for_widget(then)) << app.tree_text();
}

}  // namespace

TEST(GettingStartedRun, EveryStepDoesWhatItSays) {
    const std::vector<std::string> says = step_texts();
    ASSERT_EQ(says.size(), 5u);
    PrivateHome home;
    TempFolder data;
    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", "http://127.0.0.1:9"}});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("Getting started guide"));
    ASSERT_TRUE(app.click("Getting started"));
    ASSERT_TRUE(app.wait_for_widget("Step 1 of 5"));
    const std::optional<LiveWidget> first_next = app.wait_for_still("Next");
    ASSERT_TRUE(first_next && first_next->bounds);
    const std::array<int, 4> next_at = *first_next->bounds;

    // Step 1: make the experience; Morvic switches to it with its files open in the editor, and
    // Guides opened again from the editor's bar goes on at the step.
    EXPECT_THAT(says[0], HasSubstr("press **Make your first experience**"));
    ASSERT_TRUE(app.click("Make your first experience"));
    // The field takes the keyboard a frame after the click.
    ASSERT_TRUE(app.click("Title (My game)"));
    ASSERT_TRUE(app.wait_frames(3));
    LiveApp::xdotool("type --delay 80 'My game'");
    ASSERT_TRUE(app.wait_frames(3));
    ASSERT_TRUE(app.click("Create"));
    ASSERT_TRUE(app.wait_for("experience: my_game\n")) << app.seen() << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return !app.shows("Step 1 of 5"); })) << "switching closes the guide";
    EXPECT_THAT(says[0], HasSubstr("opens its files in the editor"));
    EXPECT_TRUE(app.wait_for_widget("Code, mod.rn")) << app.tree_text();
    EXPECT_THAT(says[0], HasSubstr("open **Guides** again from the editor's bar and it goes on from here"));
    ASSERT_TRUE(app.click("Guides")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Step 1 of 5")) << app.tree_text();

    // Step 2: the tree lists the experience's files; the note over the game offers its folder.
    next(app, next_at, "Step 2 of 5");
    EXPECT_THAT(says[1], HasSubstr("**Open its folder** on the note over your game"));
    EXPECT_TRUE(app.shows("Open its folder")) << app.tree_text();
    for (const char* file : {"my_game", "mod.rn", "morvic.md"}) EXPECT_TRUE(app.control(file)) << file;
    EXPECT_TRUE(std::filesystem::exists(data / "mods/my_game/morvic.md")) << "mods/my_game in the data folder";

    // Step 3: F2 hides and shows the editor.
    next(app, next_at, "Step 3 of 5");
    EXPECT_THAT(says[2], HasSubstr("Press **F2** to show or hide the editor"));
    ASSERT_TRUE(app.press("F2"));
    EXPECT_TRUE(app.wait_until([&] { return !app.shows("Close editor (F2)"); })) << app.tree_text();
    ASSERT_TRUE(app.press("F2"));
    EXPECT_TRUE(app.wait_for_widget("Close editor (F2)")) << app.tree_text();

    // Step 4: a line typed into init and saved with Ctrl+S shows in the log; F1 hides the log.
    next(app, next_at, "Step 4 of 5");
    EXPECT_THAT(says[3], HasSubstr("Save with **Ctrl+S**"));
    ASSERT_TRUE(app.click("Code, mod.rn"));
    ASSERT_TRUE(app.wait_frames(3));
    // Line 4 is `pub fn init() {`; each key goes in a frame of its own.
    for (const char* key : {"ctrl+Home", "Down", "Down", "Down", "End", "Return"}) {
        LiveApp::xdotool(std::string("key ") + key);
        ASSERT_TRUE(app.wait_frames(2));
    }
    ASSERT_TRUE(app.wait_for_widget("Ln 5, Col 5")) << app.tree_text();
    // One character a frame: a loaded machine draws few frames a second.
    for (char c : std::string("println!(\"hello from my game\");")) {
        LiveApp::xdotool(std::string("type -- '") + c + "'");
        ASSERT_TRUE(app.wait_frames(1));
    }
    ASSERT_TRUE(app.wait_for_widget("Ln 5, Col 36")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(2));
    LiveApp::xdotool("key ctrl+s");
    EXPECT_TRUE(app.wait_for("[my_game] hello from my game")) << data.read("mods/my_game/mod.rn");
    EXPECT_THAT(says[3], HasSubstr("open **Dev tools** from the editor's bar and press **Show log** (F1 hides it again)"));
    ASSERT_TRUE(app.click("Dev tools"));
    ASSERT_TRUE(app.click("Show log")) << app.tree_text();
    EXPECT_TRUE(app.wait_for_widget("Hide log")) << app.tree_text();
    ASSERT_TRUE(app.press("F1"));
    EXPECT_TRUE(app.wait_for_widget("Show log")) << "F1 hid the log: " << app.tree_text();
    // Closing Dev tools gives the Guides panel its place back.
    ASSERT_TRUE(app.click("Close Dev tools")) << app.tree_text();

    // Step 5: a tests.rn made beside mod.rn shows in the tree; Tests, then Run all, runs it, and
    // so does the console's command.
    next(app, next_at, "Step 5 of 5");
    const std::size_t code = says[4].find("```rune\n") + 8;
    const std::string tests = says[4].substr(code, says[4].find("```", code) - code);
    data.write("mods/my_game/tests.rn", tests);
    EXPECT_TRUE(app.wait_for_widget("tests.rn")) << app.tree_text();
    EXPECT_THAT(says[4], HasSubstr("Press **Tests** in the editor's bar to open the tests strip, then **Run all**"));
    ASSERT_TRUE(app.click("Tests"));
    ASSERT_TRUE(app.click("Run all")) << app.tree_text();
    EXPECT_TRUE(app.wait_until([&] { return app.tree_text().find("tests::it_starts_empty, passed") != std::string::npos; }))
        << app.tree_text();
    // The guide names the mods folder in use where it says {mods_folder}, so the command runs
    // from any folder.
    EXPECT_THAT(says[4], HasSubstr("From a console, `morvic test \"{mods_folder}/my_game\"` runs them too."));
    const std::string console = run_command("cd / && SDL_VIDEO_DRIVER=none " MORVIC_EXECUTABLE " test \"" +
                                            (data / "mods").string() + "/my_game\" 2>&1");
    EXPECT_THAT(console, HasSubstr("my_game: 1 passed, 0 failed"));
    ASSERT_TRUE(app.click("Done"));
    EXPECT_TRUE(app.wait_until([&] { return !app.shows("Step 5 of 5"); }));
}
