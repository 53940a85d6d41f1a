// The editor window in real headless runs, compared with reference images: the side layout
// (also shown by MORVIC_EDITOR alone on a fresh data folder),
// the portrait layout of a narrow window, the tabbed layout, the fill layout with the game
// and a mod's shapes in the floating game window, the panels a saved layout opens, and the
// Account & Sharing window that MORVIC_SHARING opens, signed out.
#include <gtest/gtest.h>

#include "app_runs.h"

namespace {

void write_editor_data(const TempFolder& data, bool saved_layout = true) {
    write_home(data);
    data.write("mods/shapes/mod.rn",
               "pub fn update() {\n"
               "    draw::rect((20, 20), 160, 60, \"#3366ff\");\n"
               "    draw::circle((260, 60), 40, \"green\");\n"
               "}\n");
    data.write("mods/Notes/mod.rn", "pub fn init() { {} }\n");
    // The home experience's saved layout decides whether the editor shows, over MORVIC_EDITOR.
    if (saved_layout) data.write("saves/ui/@morvic~home.txt", "editor = 1\n");
}

}  // namespace

TEST(EditorWindowRun, SideLayout) {
    TempFolder data;
    write_editor_data(data);
    expect_screen(data, "editor-side", {{"MORVIC_EDITOR", "1"}, {"MORVIC_WINDOW", "1280x720"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(EditorWindowRun, EditorFlagShowsTheEditorOnAFreshDataFolder) {
    TempFolder data;
    write_editor_data(data, false);
    expect_screen(data, "editor-side", {{"MORVIC_EDITOR", "1"}, {"MORVIC_WINDOW", "1280x720"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(EditorWindowRun, PortraitLayout) {
    TempFolder data;
    write_editor_data(data);
    expect_screen(data, "editor-portrait", {{"MORVIC_EDITOR", "1"}, {"MORVIC_WINDOW", "899x700"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(EditorWindowRun, TabbedLayout) {
    TempFolder data;
    write_editor_data(data);
    expect_screen(data, "editor-tabbed",
                  {{"MORVIC_EDITOR", "1"}, {"MORVIC_EDITOR_TABS", "1"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(EditorWindowRun, FillLayoutShowsTheGameInItsWindow) {
    TempFolder data;
    write_editor_data(data);
    data.write("saves/ui/@morvic~home.txt", "editor = 1\nfill = 1\n");
    expect_screen(data, "editor-fill", {{"MORVIC_EDITOR", "1"}, {"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(EditorWindowRun, SavedLayoutOpensTheStateAndTestsPanelsAndRunsTheTests) {
    TempFolder data;
    write_home(data);
    copy_fixture(data, "scores", "scores", "tests_panel");
    // The run on save of a mod that never ran starts about 1.25 s in, on the worker thread; the
    // picture is taken well after that even at a software renderer's best frame rate.
    data.write("saves/ui/@morvic~home.txt",
               "editor = 1\nfill = 1\npip_open = 0\ntab = scores/tests.rn\ntests = 1\ntest_on_save = scores\nstate = 1\n");
    expect_screen(data, "editor-tests-panel",
                  {{"MORVIC_EDITOR", "1"}, {"MORVIC_WINDOW", "1280x720"}, {"MORVIC_SCREENSHOT_AT", "150"}});
}

TEST(EditorWindowRun, SharingWindowSignedOut) {
    TempFolder data;
    write_editor_data(data);
    expect_screen(data, "editor-sharing",
                  {{"MORVIC_EDITOR", "1"}, {"MORVIC_SHARING", "1"}, {"MORVIC_WINDOW", "1280x720"},
                   {"MORVIC_SCREENSHOT_AT", "20"}});
}
