// A key pressed by the automation variable reaches a mod's Button callback in the running app,
// and a real F3 reaches one taker only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

TEST(KeyPressRun, AScriptedKeyRunsTheModsWhenPressed) {
    TempFolder data;
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { }\n");
    const auto fixture = base::read_file(std::filesystem::path(MORVIC_TEST_FIXTURES) / "key_press/mod.rn");
    ASSERT_TRUE(fixture);
    data.write("mods/keys/mod.rn", *fixture);

    // J goes down at frame 30 and up two frames later; the screenshot ends the run after it.
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_KEYS", "j"},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", "40"}},
                     data.path().string());
    const ChildResult r = app.wait(std::chrono::seconds(90));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, testing::HasSubstr("[keys] loaded\n"));
    EXPECT_THAT(log, testing::HasSubstr("[keys] j went down at true\n"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("ERROR")));
}

// F3 is one key with one action: while the code has the keyboard it steps to the next match
// (the find bar opens and takes the typing) and the mods never hear it; anywhere else it is
// the mods' key (the assistant's), as a probe mod that binds it too shows.
TEST(KeyPressRun, FThreeGoesToTheCodeOrToTheModsNeverBoth) {
    TempFolder data;
    write_mods(data, "pub fn init() {\n    key(\"F3\").when_pressed = || println!(\"F3 reached the mods\");\n}\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = probe/mod.rn\n");
    LiveApp app(data, "1280x720");
    ASSERT_TRUE(app.wait_for("[probe] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());

    // A click in the code puts the keyboard there; F3 opens the find bar, which takes the typing,
    // and the mods never hear it.
    ASSERT_TRUE(app.click("Code, mod.rn")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    ASSERT_TRUE(app.press("F3"));
    ASSERT_TRUE(app.wait_for_widget("Find")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    LiveApp::xdotool("type --delay 60 zzz");
    LiveApp::xdotool("key ctrl+s");
    // Nothing to wait for but time: what must not happen has had a second and some frames.
    app.settle(std::chrono::milliseconds(1000));
    ASSERT_TRUE(app.wait_frames(3));
    EXPECT_EQ(count(app.seen(), "F3 reached the mods"), 0u) << app.seen();
    EXPECT_EQ(data.read("mods/probe/mod.rn").find("zzz"), std::string::npos);

    // Over the game, left of the editor, nothing holds the keyboard: the press is the mods'.
    const std::optional<LiveWidget> editor_title = app.wait_for_widget("Mod editor");
    ASSERT_TRUE(editor_title && editor_title->bounds) << app.tree_text();
    app.at((*editor_title->bounds)[0] / 2, 400);
    // Under a load average of 45 and more the first press after the click was seen lost now and
    // then (cause not found), so the click and the press are tried again until the deadline.
    EXPECT_TRUE(app.wait_until([&] {
        LiveApp::xdotool("click 1");
        if (!app.wait_frames(3) || !app.press("F3")) return false;
        return app.wait_for("F3 reached the mods", std::chrono::seconds(3));
    })) << app.seen();
}
