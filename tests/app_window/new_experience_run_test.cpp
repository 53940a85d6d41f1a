// A first experience made from Home by real X input: the New dialog takes the title typed at
// once, and where no file browser opens (no system opener to start), the note over the
// new game says so after "Open its folder" and shows the folder's path, and the log says why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app_runs.h"
#include "live_app.h"
#include "private_home.h"

using testing::HasSubstr;

TEST(NewExperienceRun, TheTitleTakesTheTypingAndTheNoteShowsTheFolderWhereNoBrowserOpens) {
    PrivateHome home;
    TempFolder data, no_programs;
    // A PATH of an empty folder: there is no system opener to start, as on a bare system.
    LiveApp app(data, "1280x720",
                {{"MORVIC_SERVER_URL", "http://127.0.0.1:9"}, {"PATH", no_programs.path().string()}});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());

    ASSERT_TRUE(app.click("Make your first experience")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("New experience")) << app.tree_text();
    ASSERT_TRUE(app.wait_frames(3));
    photograph(app, "new_experience_dialog");
    // Typed with no click first: the title field has the keyboard, and Enter makes it.
    LiveApp::xdotool("type --delay 80 'My game'");
    ASSERT_TRUE(app.wait_frames(3));
    ASSERT_TRUE(app.press("Return"));
    ASSERT_TRUE(app.wait_for("experience: my_game\n")) << app.seen() << app.tree_text();

    const std::string said = "Couldn't open a file browser here. The folder is:";
    const std::string folder = (data / "mods/my_game").string();
    ASSERT_TRUE(app.wait_for_widget("Open its folder")) << app.tree_text();
    EXPECT_FALSE(app.shows(said));
    ASSERT_TRUE(app.click("Open its folder")) << app.tree_text();
    EXPECT_TRUE(app.wait_for_widget(said)) << app.tree_text();
    const std::optional<LiveWidget> path = app.wait_for_widget(folder);
    ASSERT_TRUE(path && path->bounds) << app.tree_text();
    EXPECT_EQ(path->role, "text") << "a field its text can be selected and copied from";
    EXPECT_THAT(app.seen(), HasSubstr("Could not open file://" + folder + ": ")) << app.seen();
    app.at(1270, 710);
    photograph(app, "open_folder_failed");
}
