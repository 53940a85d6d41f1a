// Editor contexts (the changes and tabs of one conversation, in saves/contexts) and the
// editor's part of the saved panel layout.
#include <gtest/gtest.h>

#include <string>

#include "editor/editor.h"
#include "engine/world/world.h"
#include "temp_folder.h"
#include "ui/gui/panel_layout.h"

namespace fs = std::filesystem;

namespace {

// Drives an editor through the World as a conversation switch does: a name is left in
// context_request, sync_with_world() acts on it, and the tests compare the open tabs with the text
// file written under saves/contexts. Four small mod files give the tabs something to open.
class EditorContexts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"m/a.rn", "m/b.rn", "m/c.rn", "m/d.rn"}) root.write(std::string("mods/") + file, "x\n");
        world.folders.mods = root / "mods";
        world.folders.saves = root / "saves";
    }
    // Only leaves the request; the switch itself, with its saving and restoring, happens inside
    // the sync.
    void switch_to(std::string name) {
        world.context_request = std::move(name);
        editor.sync_with_world(world);
    }
    // Clears the preview flag, because the next open_file() would otherwise reuse the tab and the
    // tests would end up with one tab instead of several.
    void open_own(const char* file) {
        editor.open_file(root / "mods" / file);
        editor.tabs[editor.active].preview = false;
    }
    std::string context(const char* name) const { return root.read(std::string("saves/contexts/") + name + ".txt"); }

    TempFolder root;
    engine::world::World world;
    // Declared after `root`, as its initializer reads the folder's path and members are built in
    // order of declaration.
    editor::Editor editor{root / "mods"};
};

TEST_F(EditorContexts, TheFirstNameKeepsTheTabsAndWritesThemAtOnce) {
    open_own("m/a.rn");
    open_own("m/b.rn");
    switch_to("chat-1");
    EXPECT_EQ(editor.tabs.size(), 2u);
    EXPECT_EQ(context("chat-1"), "tab = m/a.rn\ntab = m/b.rn\nactive = 1\n");
    editor.active = 0;
    // No new name is requested here. An ordinary sync notices that the active index changed and
    // writes the file again.
    editor.sync_with_world(world);
    EXPECT_EQ(context("chat-1"), "tab = m/a.rn\ntab = m/b.rn\nactive = 0\n") << "a tab switch rewrites the file";
}

TEST_F(EditorContexts, LeavingAContextKeepsOnlyTheModifiedTabs) {
    switch_to("one");
    for (const char* file : {"m/a.rn", "m/b.rn", "m/c.rn"}) open_own(file);
    editor.tabs[0].text = "edited a\n";
    editor.tabs[2].text = "edited c\n";
    // The flag tells a deletion from a change. The third entry lies outside the mods folder and so
    // is missing from the file expected below.
    editor.session_changes.push_back({root / "mods/m/d.rn", false});
    editor.session_changes.push_back({root / "mods/m/gone.rn", true});
    editor.session_changes.push_back({root / "elsewhere.rn", false});
    switch_to("two");
    ASSERT_EQ(editor.tabs.size(), 2u);
    EXPECT_EQ(editor.tabs[0].path, root / "mods/m/a.rn");
    EXPECT_EQ(editor.tabs[1].path, root / "mods/m/c.rn");
    EXPECT_TRUE(editor.session_changes.empty());
    // The file for "one" records all three tabs as they were on leaving, with paths relative to
    // the mods folder. The unmodified b.rn then closes, so c.rn moves from index 2 to 1, which is
    // the active index written for "two".
    EXPECT_EQ(context("one"),
              "changed = m/d.rn\ndeleted = m/gone.rn\ntab = m/a.rn\ntab = m/b.rn\ntab = m/c.rn\nactive = 2\n");
    EXPECT_EQ(context("two"), "tab = m/a.rn\ntab = m/c.rn\nactive = 1\n");

    switch_to("");
    EXPECT_EQ(editor.context_name, "");
    EXPECT_EQ(editor.tabs.size(), 2u) << "the empty name keeps the tabs";
}

TEST_F(EditorContexts, RestoringReadsTabsChangesAndTheActiveIndexAndDropsWhatClimbsOut) {
    root.write("outside.rn", "secret\n");
    // Out of this file come the tabs a, b and c. Paths that climb out or start at the root are
    // dropped, as are the missing file, the line without a key and the unknown key. Spaces around
    // key and value and a CR at the line end are tolerated, and "+2" reads as 2. The later
    // "deleted" for d.rn replaces its earlier "changed", leaving one entry.
    root.write("saves/contexts/back.txt",
               "changed = m/d.rn\r\ntab = m/a.rn\ntab = ../outside.rn\ntab=/etc/passwd\nchanged = m/../../x\n"
               "deleted = m/d.rn\nnonsense\ncolour = red\n tab =  m/b.rn \ntab = m/c.rn\ntab = m/missing.rn\n"
               "active = +2\n");
    root.write("saves/contexts/far.txt", "tab = m/a.rn\ntab = m/b.rn\nactive = 7\n");
    // The explicit length of 15 keeps the NUL byte, at which a plain string literal would end.
    root.write("saves/contexts/junk.txt", std::string("\xff\xfe\0tab = m/a.rn", 15));
    // The first name a fresh editor gets keeps its tabs, so "seed" takes that turn and "back" is
    // reached by a switch from one name to another.
    switch_to("seed");
    switch_to("back");
    ASSERT_EQ(editor.tabs.size(), 3u);
    EXPECT_EQ(editor.tabs[1].path, root / "mods/m/b.rn");
    EXPECT_EQ(editor.active, 2u);
    EXPECT_EQ(editor.session_changes, (std::vector<editor::SessionChange>{{root / "mods/m/d.rn", true}}));

    switch_to("far");
    ASSERT_EQ(editor.tabs.size(), 2u);
    EXPECT_EQ(editor.active, 1u) << "an index past the tabs leaves the one the opening left";
    switch_to("junk");
    EXPECT_TRUE(editor.tabs.empty()) << "a garbled file opens nothing";
}

TEST_F(EditorContexts, NamesOutsideTheAllowedLettersHaveNoFile) {
    open_own("m/a.rn");
    for (const char* name : {"a b", "a.b", "a/b", "../x", "é"}) {
        switch_to(name);
        // The editor still takes on the name; it just has no file to go with it. The open tab
        // means there would have been something to write.
        EXPECT_EQ(editor.context_name, name);
        switch_to("");
    }
    EXPECT_FALSE(fs::exists(root / "saves/contexts")) << "nothing was written";
    EXPECT_EQ(editor.context_file_path("ok_Name-9"), root / "saves/contexts/ok_Name-9.txt");
}

TEST_F(EditorContexts, AnOpenRequestOpensAnExistingFileAndShowsTheEditor) {
    world.open_request = "m/missing.rn";
    editor.sync_with_world(world);
    EXPECT_TRUE(editor.tabs.empty());
    EXPECT_FALSE(editor.shown);
    // A refused open leaves no trace: no tab, the editor still hidden, and no file published to
    // the World.
    EXPECT_FALSE(world.editor_file);
    world.open_request = "m/a.rn";
    editor.sync_with_world(world);
    EXPECT_FALSE(world.open_request) << "the editor takes the request";
    ASSERT_EQ(editor.tabs.size(), 1u);
    EXPECT_TRUE(editor.shown);
    ASSERT_TRUE(world.editor_file);
    EXPECT_EQ(world.editor_file->path, "m/a.rn");
}

// Gives the layout an experience name the tests can change at will. It reports no tool panels,
// which leaves the editor's own state as the subject.
class Experiences : public ui::gui::LayoutWorld {
public:
    std::string current;
    std::string current_experience() const override { return current; }
    std::vector<ui::gui::PanelState> tool_panels() const override { return {}; }
    bool set_panel_open(const std::string&, bool, bool) override { return false; }
};

TEST_F(EditorContexts, TheLayoutComesBackWithItsExperience) {
    ui::gui::PanelLayout layout(root / "saves");
    Experiences experiences;
    experiences.current = "first";
    layout.update(1, editor, experiences);
    for (const char* file : {"m/a.rn", "m/b.rn", "m/c.rn"}) open_own(file);
    // Opening left the last tab active at index 2, so a restored 1 can only come from the saved
    // layout.
    editor.active = 1;
    editor.wrap = true;
    editor.shown = true;
    editor.pip_rect = sys::Rect{10, 20, 310, 220};
    editor.state_watches = {"player.hp"};
    editor.tests.run_on_save = {{"game", std::nullopt}};

    experiences.current = "second";
    // The changed name makes this update put away the state of "first" and give "second" an editor
    // without tabs or floating window.
    layout.update(2, editor, experiences);
    EXPECT_TRUE(editor.tabs.empty());
    EXPECT_FALSE(editor.pip_rect);
    // These settings are altered by hand, so finding the old values after the return proves that
    // they were read back.
    editor.wrap = false;
    editor.state_watches.clear();
    editor.tests.run_on_save.clear();

    experiences.current = "first";
    layout.update(3, editor, experiences);
    ASSERT_EQ(editor.tabs.size(), 3u);
    EXPECT_EQ(editor.tabs[2].path, root / "mods/m/c.rn");
    EXPECT_EQ(editor.active, 1u);
    EXPECT_TRUE(editor.wrap);
    EXPECT_TRUE(editor.shown);
    EXPECT_EQ(editor.pip_rect, (sys::Rect{10, 20, 310, 220}));
    EXPECT_EQ(editor.state_watches, (std::vector<std::string>{"player.hp"}));
    EXPECT_EQ(editor.tests.run_on_save.count("game"), 1u);
}

TEST(EditorLayout, APipOfFourNumbersSetsTheWindowAndFewerChangeNothing) {
    editor::Editor editor{"mods"};
    // The saved numbers are position and size, while the Rect holds its corners: 10 + 300 = 310
    // and 20 + 200 = 220.
    editor.restore_ui_state({{"pip", "10 20 300 200"}});
    EXPECT_EQ(editor.pip_rect, (sys::Rect{10, 20, 310, 220}));
    // Words that are no numbers are skipped, so "a 1 b 2 3" yields three numbers, one too few,
    // just like "1 2 3". A switch ignores "yes", whereas "0" turns line_numbers off.
    editor.restore_ui_state({{"pip", "1 2 3"}, {"pip", "a 1 b 2 3"}, {"fill", "yes"}, {"line_numbers", "0"}});
    EXPECT_EQ(editor.pip_rect, (sys::Rect{10, 20, 310, 220}));
    EXPECT_FALSE(editor.fill);
    EXPECT_FALSE(editor.line_numbers);
    EXPECT_EQ(editor::parse_numbers(" 1.5\tx -2 nan3 "), (std::vector<float>{1.5f, -2}));
}

}  // namespace
