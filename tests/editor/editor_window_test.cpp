// The editor window's geometry, its twice-a-second disk re-check over real files on a test
// clock, and the confirmation's texts and outcomes.
#include <gtest/gtest.h>

#include <string>

#include "editor/confirm_dialog.h"
#include "editor/state_panel.h"
#include "editor/window_layout.h"
#include "mod_host.h"

namespace fs = std::filesystem;
using editor::WindowLayout;

TEST(EditorLayout, ChoosesByShapeAndFlags) {
    struct Case {
        float w, h;
        bool tabbed, fill;
        WindowLayout expected;
    };
    // The tabbed flag beats fill, and fill beats the shape: 400x800 would be Portrait without
    // either. From a width of 900 the layout is Side however tall the window is, so 900x2000 is
    // not Portrait although it is far taller than wide. An empty window falls to Portrait, since 0
    // <= 0.
    const Case cases[] = {
        {899, 700, false, false, WindowLayout::Portrait},  // 899 <= 980
        {899, 600, false, false, WindowLayout::Side},      // 899 > 840
        {900, 2000, false, false, WindowLayout::Side},
        {1280, 720, false, false, WindowLayout::Side},
        {400, 800, false, true, WindowLayout::Fill},
        {400, 800, true, true, WindowLayout::Tabbed},
        {0, 0, false, false, WindowLayout::Portrait},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor::choose_layout(c.w, c.h, c.tabbed, c.fill), c.expected) << c.w << "x" << c.h;
}

TEST(EditorLayout, PanelSizesStayInTheirRanges) {
    struct Case {
        editor::PanelExtent extent;
        float initial, min, max;
    };
    // For Side at 1280 the panel opens at half, 640, and may grow to 1080, which leaves 200 for
    // the game. At a width of 300 the minimum drops from 320 to the 300 there is, while the
    // maximum stays at 320, so min never passes max. Portrait at 700 opens at 385, 55 percent, and
    // leaves at least 120.
    const Case cases[] = {
        {editor::editor_panel_extent(WindowLayout::Side, 1280, 720), 640, 320, 1080},
        {editor::editor_panel_extent(WindowLayout::Side, 300, 720), 300, 300, 320},
        {editor::editor_panel_extent(WindowLayout::Portrait, 899, 700), 385, 180, 580},
        {editor::editor_panel_extent(WindowLayout::Portrait, 100, 100), 100, 100, 180},
        {editor::tree_panel_extent(1000), 220, 140, 600},
        {editor::tree_panel_extent(100), 140, 140, 140},
        {editor::tree_drawer_extent(500), 200, 80, 420},
        {editor::tree_drawer_extent(50), 50, 50, 80},
        // The state panel beside the code leaves it half the width; along the bottom, all of it.
        {editor::state_panel::panel_extent(false, 420), 320, 96, 210},
        {editor::state_panel::panel_extent(false, 1000), 320, 96, 500},
        {editor::state_panel::panel_extent(false, 150), 320, 96, 96},
        {editor::state_panel::panel_extent(true, 500), 220, 20, 500},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.extent.initial, c.initial);
        EXPECT_FLOAT_EQ(c.extent.min, c.min);
        EXPECT_FLOAT_EQ(c.extent.max, c.max);
    }
    const editor::PanelExtent side = editor::editor_panel_extent(WindowLayout::Side, 1280, 720);
    EXPECT_FLOAT_EQ(side.clamp(10), 320);
    EXPECT_FLOAT_EQ(side.clamp(5000), 1080);
    // The initial size is not yet limited: at 420 it is 320 while the maximum is 210. Whoever uses
    // an extent has to clamp before laying out.
    EXPECT_FLOAT_EQ(editor::state_panel::panel_extent(false, 420).clamp(320), 210) << "opens at half, not 320";
}

TEST(GameWindow, StartsInTheCornerAndStaysBelowTheBar) {
    // The window is 16:9 and sits 24 from the right and bottom edges: 1000 - 24 - 360 = 616, and
    // 700 - 24 - 202.5 = 473.5.
    const sys::Rect wide = editor::game_window_initial_rect(std::nullopt, {0, 0, 1000, 700});
    EXPECT_FLOAT_EQ(wide.min_x, 616);
    EXPECT_FLOAT_EQ(wide.min_y, 473.5);
    EXPECT_FLOAT_EQ(wide.width(), 360);
    EXPECT_FLOAT_EQ(wide.height(), 202.5);
    const sys::Rect narrow = editor::game_window_initial_rect(std::nullopt, {0, 0, 500, 700});
    EXPECT_FLOAT_EQ(narrow.width(), 240);
    EXPECT_FLOAT_EQ(narrow.height(), 135);
    // A remembered rectangle comes back unchanged, even at 20 by 20, which is far below the sizes
    // chosen above.
    const sys::Rect saved{10, 20, 30, 40};
    EXPECT_EQ(editor::game_window_initial_rect(saved, {0, 0, 1000, 700}), saved);

    // In an area only 150 high, a bar ending at 120 would leave 30 for the window, so the top is
    // held at 60 and overlaps the bar.
    EXPECT_FLOAT_EQ(editor::tabbed_game_window_bounds({0, 0, 800, 150}, 120).min_y, 60);
    EXPECT_FLOAT_EQ(editor::tabbed_game_window_bounds({0, 0, 800, 600}, 44).min_y, 44);
    // The bar's bottom is a window coordinate and not an offset from the area. The result is the
    // larger of 100 and 44, not their sum.
    EXPECT_FLOAT_EQ(editor::tabbed_game_window_bounds({0, 100, 800, 600}, 44).min_y, 100);
}

namespace {

// Runs an editor over a real mods folder with folder mods, a single-file mod, a namespaced mod and
// a loose text file. Time moves only through recheck(), so each test decides when the disk is
// looked at.
class EditorWindow : public ::testing::Test {
protected:
    // The files go in before host.start(), so the runner knows the mods from the beginning. Zeta's
    // capital letter is there for the sorting test.
    void SetUp() override {
        host.write_mod("Zeta/mod.rn", "pub fn init() { {} }\n");
        host.write_mod("alpha/mod.rn", "pub fn init() { {} }\n");
        host.write_mod("beta.rn", "pub fn init() { {} }\n");
        host.write_mod("notes.txt", "loose\n");
        host.write_mod("@ns/gamma/mod.rn", "pub fn init() { {} }\n");
        host.start();
    }
    fs::path mods() const { return host.root / "mods"; }
    // Steps the clock by exactly the interval between two looks, so each call is due. Without the
    // step, a second call would be skipped as too early.
    void recheck() {
        now += std::chrono::milliseconds(500);
        editor.recheck_disk(*host.runner, now);
    }

    // host must stay declared before editor, whose initializer reads host.root. Members are
    // destroyed in reverse, so the folder also outlives the editor.
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    editor::Clock::time_point now = editor::Clock::now();
};

}  // namespace

TEST_F(EditorWindow, ListsModsByLowerCaseNameAndTheRestOfTheTopLevel) {
    recheck();
    std::vector<std::string> names;
    for (const editor::ModListEntry& mod : editor.mods_list) names.push_back(mod.name);
    // Sorting by raw bytes would put Zeta before alpha, as capitals come first in ASCII. Comparing
    // in lower case moves it to the end, and "@" still sorts ahead of the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"@ns/gamma", "alpha", "beta", "Zeta"}));
    // The tree holds only what belongs to no mod, so beta.rn, a mod in a single file, appears in
    // the list above and not here.
    ASSERT_EQ(editor.mods_tree.size(), 1u);
    EXPECT_EQ(editor.mods_tree[0].name, "notes.txt");
    const auto alpha = std::ranges::find(editor.mods_list, "alpha", &editor::ModListEntry::name);
    ASSERT_EQ(alpha->contents.size(), 1u);
    EXPECT_TRUE(alpha->is_folder);
    EXPECT_TRUE(editor.tests.targets.contains("beta"));

    // A mod folder removed behind the runner's back leaves the list at the next look.
    fs::remove_all(mods() / "alpha");
    // No host.frame() runs in between, so the entry goes because the folder is missing on disk and
    // not because the runner dropped the mod.
    recheck();
    EXPECT_EQ(std::ranges::count(editor.mods_list, "alpha", &editor::ModListEntry::name), 0);
}

TEST_F(EditorWindow, ListingsFollowTheDiskAndTakeNamesThatAreNotUtf8) {
    recheck();
    host.write_mod("alpha/levels/one/map.txt", "");
    // The byte 0xff can't occur in UTF-8. The escape ends at the slash, which is no hex digit.
    host.write_mod(std::string("odd\xff/mod.rn"), "pub fn init() { {} }\n");
    // This must come before the recheck: the list is built from the mods the runner knows, so the
    // new folder would otherwise not be in it.
    host.frame();  // the runner finds the new mod
    recheck();
    const auto alpha = std::ranges::find(editor.mods_list, "alpha", &editor::ModListEntry::name);
    ASSERT_NE(alpha, editor.mods_list.end());
    ASSERT_EQ(alpha->contents.size(), 2u);
    // Folders sort ahead of files, so "levels" precedes mod.rn, and only folders carry children.
    ASSERT_TRUE(alpha->contents[0].children);
    EXPECT_EQ(alpha->contents[0].name, "levels");
    // The first at(0) is the folder "one" and the second is the file in it, so the listing goes
    // down more than one level.
    EXPECT_EQ(alpha->contents[0].children->at(0).children->at(0).name, "map.txt");
    for (const editor::ModListEntry& mod : editor.mods_list) {
        if (mod.is_folder) {
            // The stored listing must agree with a fresh one for each folder mod, including the
            // one with the odd name. Single-file mods have no folder to list.
            EXPECT_EQ(mod.contents.size(), editor::list_dir_sorted(mod.folder).size()) << mod.name;
        }
    }
    // Matched by its readable start, so the test doesn't depend on how the invalid byte is shown.
    EXPECT_EQ(std::ranges::count_if(editor.mods_list, [](const auto& mod) { return mod.name.starts_with("odd"); }), 1);

    fs::remove_all(mods() / "alpha/levels");
    recheck();
    EXPECT_EQ(std::ranges::find(editor.mods_list, "alpha", &editor::ModListEntry::name)->contents.size(), 1u);
}

TEST_F(EditorWindow, ReloadsUnmodifiedTabsAndFlagsModifiedOnes) {
    host.write_mod("alpha/a.txt", "one\n");
    host.write_mod("alpha/b.txt", "two\n");
    ASSERT_TRUE(editor.open_file(mods() / "alpha/a.txt"));
    // With preview off, a.txt keeps its tab when b.txt opens, so the two are tabs[0] and tabs[1]
    // from here on.
    editor.tabs.back().preview = false;
    ASSERT_TRUE(editor.open_file(mods() / "alpha/b.txt"));
    // Differing from saved_text is what makes this tab modified; a.txt is left alone to show the
    // other outcome.
    editor.tabs[1].text = "mine\n";
    recheck();

    host.write_mod("alpha/a.txt", "changed\r\n");
    host.write_mod("alpha/b.txt", "theirs\n");
    touch(mods() / "alpha/a.txt");
    touch(mods() / "alpha/b.txt");
    // One millisecond short of the interval since the last look, so nothing is read. The member
    // now is not advanced, and the next recheck() lands on exactly 500 ms.
    editor.recheck_disk(*host.runner, now + std::chrono::milliseconds(499));  // not yet due
    EXPECT_EQ(editor.tabs[0].text, "one\n");
    recheck();
    // The file has CRLF on disk but the tab holds LF. Both text and saved_text get the converted
    // form, or the tab would count as modified right after reloading.
    EXPECT_EQ(editor.tabs[0].text, "changed\n");
    EXPECT_EQ(editor.tabs[0].saved_text, "changed\n");
    EXPECT_FALSE(editor.tabs[0].changed_on_disk);
    EXPECT_EQ(editor.tabs[1].text, "mine\n");
    // The saved text stays at the version the user started from and does not become "theirs", so
    // the tab still counts as modified against its own base.
    EXPECT_EQ(editor.tabs[1].saved_text, "two\n");
    EXPECT_TRUE(editor.tabs[1].changed_on_disk);

    // A file that vanished or is no text any more keeps its tab and its text.
    fs::remove(mods() / "alpha/b.txt");
    // A lone 0xe9 is "é" in Latin-1 but an unfinished sequence in UTF-8, so the reload is refused
    // and the last good text remains.
    host.write_mod("alpha/a.txt", "caf\xe9");
    touch(mods() / "alpha/a.txt");
    recheck();
    ASSERT_EQ(editor.tabs.size(), 2u);
    EXPECT_EQ(editor.tabs[0].text, "changed\n");
    EXPECT_EQ(editor.tabs[1].text, "mine\n");
}

TEST_F(EditorWindow, ConfirmationTextsAndOutcomes) {
    host.write_mod("alpha/a.txt", "one\n");
    host.write_mod("alpha/b.txt", "two\n");
    ASSERT_TRUE(editor.open_file(mods() / "alpha/a.txt"));
    editor.tabs.back().preview = false;
    ASSERT_TRUE(editor.open_file(mods() / "alpha/b.txt"));
    editor.tabs.back().preview = false;
    editor.tabs[0].text = "edited\n";
    editor.tabs[1].text = "edited too\n";

    editor.confirm = editor::ConfirmSaveTab{0};
    std::optional<editor::ConfirmTexts> texts = editor::confirm_texts(editor);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->title, "Save changes to a.txt?");
    EXPECT_EQ(texts->text, "Your changes will be lost if you don't save them.");
    EXPECT_EQ(texts->options, (std::vector<std::string_view>{"Save", "Don't save", "Cancel"}));
    // Answers are indexes into the options, so 2 is the third button. Each answer clears the
    // pending confirmation, which is why it is set anew before every further call.
    editor.answer_confirm(2, *host.runner);  // Cancel
    EXPECT_TRUE(std::holds_alternative<std::monostate>(editor.confirm));
    EXPECT_EQ(editor.tabs.size(), 2u);

    editor.confirm = editor::ConfirmQuit{};
    texts = editor::confirm_texts(editor);
    EXPECT_EQ(texts->title, "Quit with unsaved changes?");
    // The names follow the order of the tabs and cover the modified ones.
    EXPECT_EQ(texts->text, "Unsaved: a.txt, b.txt");

    // "Save" with a read-only modified tab: the other is saved, the app keeps running.
    editor.tabs[1].read_only = true;
    // b.txt can't be written, so quitting would lose its edit. Saving a.txt still goes ahead, and
    // the dialog closes without confirming the quit.
    editor.answer_confirm(0, *host.runner);
    EXPECT_FALSE(editor.quit_confirmed);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(editor.confirm));
    EXPECT_FALSE(editor.tabs[0].modified());
    EXPECT_EQ(host.root.read("mods/alpha/a.txt"), "edited\n");

    // Saving a read-only tab from its own dialog keeps it open; "Don't save" closes it.
    editor.confirm = editor::ConfirmSaveTab{1};
    editor.answer_confirm(0, *host.runner);
    EXPECT_EQ(editor.tabs.size(), 2u);
    // The tab about to close is both active and last, so the active index has to step back from 1
    // to 0 to stay within the tabs.
    editor.active = 1;
    editor.confirm = editor::ConfirmSaveTab{1};
    editor.answer_confirm(1, *host.runner);
    ASSERT_EQ(editor.tabs.size(), 1u);
    EXPECT_EQ(editor.active, 0u);
    // The edit was dropped with its tab and never reached the disk, neither here nor in the two
    // attempts to save.
    EXPECT_EQ(host.root.read("mods/alpha/b.txt"), "two\n");

    editor.confirm = editor::ConfirmQuit{};
    // Answer 1 discards, so this quit needs no successful save to be confirmed.
    editor.answer_confirm(1, *host.runner);
    EXPECT_TRUE(editor.quit_confirmed);
}

TEST_F(EditorWindow, DeleteConfirmationNamesWhatGoes) {
    editor.confirm = editor::ConfirmDelete{mods() / "alpha"};
    std::optional<editor::ConfirmTexts> texts = editor::confirm_texts(editor);
    EXPECT_EQ(texts->title, "Delete alpha?");
    // The wording depends on what the path names: a folder is called a mod with all its files,
    // while beta.rn is called a file although it is a mod as well.
    EXPECT_EQ(texts->text, "This deletes this mod and all its files. A copy is kept in mods/.trash.");
    EXPECT_EQ(texts->options, (std::vector<std::string_view>{"Delete", "Cancel"}));
    editor.confirm = editor::ConfirmDelete{mods() / "beta.rn"};
    EXPECT_EQ(editor::confirm_texts(editor)->text, "This deletes this file. A copy is kept in mods/.trash.");
    // This dialog has two buttons, so 1 is Cancel here, where in the save dialogs it means "Don't
    // save".
    editor.answer_confirm(1, *host.runner);
    EXPECT_TRUE(fs::exists(mods() / "beta.rn"));
    editor.confirm = editor::ConfirmDelete{mods() / "beta.rn"};
    editor.answer_confirm(0, *host.runner);
    EXPECT_FALSE(fs::exists(mods() / "beta.rn"));
    EXPECT_EQ(editor.status->text, "Deleted beta.rn (a copy is in mods/.trash)");

    // A tab index that is gone closes the confirmation instead of asking about nothing.
    editor.confirm = editor::ConfirmSaveTab{5};
    // No file was opened in this test, so index 5 points past the tabs. The result is empty, and a
    // caller has to check for that before reading the texts.
    EXPECT_FALSE(editor::confirm_texts(editor));
}
