/*
 * Checks how the editor and tool panel layout is kept in one text file per experience, and how the
 * text size is loaded, saved and stepped. The layout tests call PanelLayout::update with a frame
 * number and two in-memory fakes: when the world's experience name changes, the old layout is
 * written and the new one applied, while later calls serve panels that appear late or save a
 * changed layout. Frame numbers stand for time, so tests jump ahead without waiting, and they must
 * grow from call to call.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/text_size.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_layout.h"

using namespace ui::gui;

namespace {

// Records what the layout asks of the editor. A restore goes into its own list and leaves the
// reported entries alone, so later saves still contain the entries set by the test.
struct FakeEditor : LayoutEditor {
    std::vector<LayoutEntry> entries{{"editor", "1"}, {"tab", "game/main.rn"}};
    std::vector<LayoutEntry> restored;
    int closes = 0;
    std::string made;
    std::vector<LayoutEntry> ui_state_entries() const override { return entries; }
    void restore_ui_state(const std::vector<LayoutEntry>& e) override { restored = e; }
    void close_unchanged_tabs() override { ++closes; }
    bool made_for(std::string_view experience) const override { return experience == made; }
};

struct FakeWorld : LayoutWorld {
    std::string experience;
    std::vector<PanelState> panels;
    std::string current_experience() const override { return experience; }
    std::vector<PanelState> tool_panels() const override { return panels; }
    // Returns false while no panel has the title, which lets the caller tell a panel that has yet
    // to appear from one that took its state.
    bool set_panel_open(const std::string& title, bool open, bool docked) override {
        for (PanelState& p : panels)
            if (p.title == title) {
                p.open = open;
                p.docked = docked;
                return true;
            }
        return false;
    }
};

}  // namespace

TEST(PanelLayoutFile, NameAndPanelValues) {
    // The slash in the experience name becomes a tilde, so the file sits directly in the ui folder
    // and not in a subfolder.
    EXPECT_EQ(PanelLayout::file_path("/s", "@morvic/home"), std::filesystem::path("/s/ui/@morvic~home.txt"));
    // The last two fields are the state and everything before them is the title, so a title may
    // itself contain bars.
    EXPECT_EQ(parse_panel_value("Left|Right|open|docked"), (PanelState{"Left|Right", true, true}));
    // Only the exact word "open" counts as open; "opened" reads as closed.
    EXPECT_EQ(parse_panel_value("Log|opened|floating"), (PanelState{"Log", false, false}));
    EXPECT_EQ(parse_panel_value("Log|open"), std::nullopt);
    // The carriage return is stripped, a line without an equals sign is skipped, and only the
    // first equals sign splits, so the value "c = d" stays whole.
    EXPECT_EQ(parse_layout_entries("a = 1\r\nno equals\n b=c = d \n"),
              (std::vector<LayoutEntry>{{"a", "1"}, {"b", "c = d"}}));
}

TEST(PanelLayoutFile, SwitchWritesTheOldLayoutAndRestoresTheNewOne) {
    TempFolder saves;
    saves.write("ui.txt", "old");
    saves.write("ui/b.txt", "editor = 0\npanel = Map|open|floating\npanel = Late|open|docked\n");
    PanelLayout layout(saves.path());
    // Constructing the layout deletes the single ui.txt in the saves folder; the files under ui
    // stay and are read on a switch.
    EXPECT_FALSE(std::filesystem::exists(saves / "ui.txt"));

    FakeEditor editor;
    FakeWorld world;
    world.experience = "@me/a";
    world.panels = {{"Map", true, true}};
    layout.update(1, editor, world);  // no file for a: its panels close, the editor stays as started
    // Closing a panel keeps its docked flag, so it comes back in the same place when opened again.
    EXPECT_EQ(world.panels[0], (PanelState{"Map", false, true}));
    EXPECT_FALSE(layout.restoring());
    EXPECT_EQ(editor.closes, 0);

    world.experience = "b";
    layout.update(2, editor, world);
    // The world already names b here, so the file name comes from the experience remembered by the
    // layout. The panel is saved as closed because the update at frame 1 closed it.
    EXPECT_EQ(saves.read("ui/@me~a.txt"), "editor = 1\ntab = game/main.rn\npanel = Map|closed|docked\n");
    // The editor is handed all three lines of the file, the panel lines included.
    EXPECT_EQ(editor.restored.size(), 3u);
    EXPECT_EQ(editor.closes, 1);
    EXPECT_EQ(world.panels[0], (PanelState{"Map", true, false}));
    EXPECT_TRUE(layout.restoring()) << "Late has not appeared yet";

    // Nothing in the world matches the saved title yet, so this call must leave the restore
    // pending for the next one.
    layout.update(202, editor, world);
    world.panels.push_back({"Late", false, false});
    layout.update(203, editor, world);
    EXPECT_EQ(world.panels[1], (PanelState{"Late", true, true})) << "a panel 200 frames late still gets its state";
    EXPECT_FALSE(layout.restoring());
}

// A layout that has followed the first experience, "a", since frame 1.
struct StartedInA : testing::Test {
    TempFolder saves;
    PanelLayout layout{saves.path()};
    FakeEditor editor;
    FakeWorld world;
    StartedInA() {
        world.experience = "a";
        layout.update(1, editor, world);
    }
};

// The first experience leaves the editor as it was started, even without a file. From the second
// on, a missing file means the editor closes its unchanged tabs.
TEST_F(StartedInA, OnlyALaterExperienceWithoutALayoutClosesTheEditor) {
    EXPECT_EQ(editor.closes, 0);
    world.experience = "b";
    layout.update(2, editor, world);
    EXPECT_EQ(editor.closes, 1);
    EXPECT_EQ(saves.read("ui/a.txt"), "editor = 1\ntab = game/main.rn\n");
}

// The new experience dialog shows the editor on the files it made and then switches to them.
TEST_F(StartedInA, AnExperienceJustMadeKeepsTheEditorOnItsFiles) {
    editor.made = "my_game";
    world.experience = "my_game";
    // There is no file for my_game, so this switch would close the editor if made_for did not
    // match the name. The exception covers that name alone, as the switch to b shows.
    layout.update(2, editor, world);
    EXPECT_EQ(editor.closes, 0);
    world.experience = "b";
    layout.update(3, editor, world);
    EXPECT_EQ(editor.closes, 1) << "any other experience without a layout starts with the editor closed";
}

TEST(PanelLayoutFile, PanelAppearingAfterTheRestoreWindowKeepsItsOwnState) {
    TempFolder saves;
    saves.write("ui/b.txt", "panel = Late|open|docked\n");
    PanelLayout layout(saves.path());
    FakeEditor editor;
    FakeWorld world;
    world.experience = "b";
    layout.update(0, editor, world);
    // The wait for late panels has run out 301 frames after the switch, so the saved state for the
    // missing panel is given up.
    layout.update(301, editor, world);
    EXPECT_FALSE(layout.restoring());
    world.panels.push_back({"Late", false, false});
    layout.update(400, editor, world);
    EXPECT_EQ(world.panels[0], (PanelState{"Late", false, false}));
}

TEST(PanelLayoutFile, UnchangedLayoutIsNotRewritten) {
    TempFolder saves;
    PanelLayout layout(saves.path());
    FakeEditor editor;
    FakeWorld world;
    world.experience = "a";
    layout.update(1, editor, world);
    // The layout is also saved while the experience stays the same, so a change does not depend on
    // a later switch to reach the disk.
    layout.update(60, editor, world);
    ASSERT_EQ(saves.read("ui/a.txt"), "editor = 1\ntab = game/main.rn\n");
    saves.write("ui/a.txt", "touched");
    // The marker text survives because an unchanged layout causes no write; what the file now
    // holds is not compared.
    layout.update(120, editor, world);
    EXPECT_EQ(saves.read("ui/a.txt"), "touched");
    editor.entries.push_back({"wrap", "1"});
    layout.update(180, editor, world);
    EXPECT_EQ(saves.read("ui/a.txt"), "editor = 1\ntab = game/main.rn\nwrap = 1\n");
}

TEST(PanelLayoutFile, MalformedUtf8CountsAsAbsent) {
    TempFolder saves;
    // The byte 0xff cannot occur in UTF-8. It voids the whole file, so even the well-formed first
    // line is ignored and the panel closes as if there were no file.
    saves.write("ui/a.txt", "panel = X|open|docked\n\xff\n");
    PanelLayout layout(saves.path());
    FakeEditor editor;
    FakeWorld world;
    world.experience = "a";
    world.panels = {{"X", true, true}};
    layout.update(1, editor, world);
    EXPECT_FALSE(layout.restoring());
    EXPECT_FALSE(world.panels[0].open);
}

TEST(TextSize, LoadAcceptsOnlyNumbersInRange) {
    // Space around the number is accepted, letters after it are not. A value out of range falls
    // back to 1 and is not moved to the nearest limit: 3.5 gives 1, not 3.
    const std::map<std::string, float> cases = {
        {"3", 3.0f}, {" 1.25\n", 1.25f}, {"0.4", 1.0f}, {"3.5", 1.0f}, {"big", 1.0f}, {"1.5x", 1.0f}, {"nan", 1.0f}};
    for (const auto& [text, expected] : cases) {
        TempFolder saves;
        saves.write("text_size.txt", text);
        GuiContext gui{ui::components::gui_theme()};
        app::load_text_size(gui, saves.path());
        EXPECT_EQ(gui.zoom_factor(), expected) << text;
    }
    TempFolder empty;
    GuiContext gui{ui::components::gui_theme()};
    app::load_text_size(gui, empty.path());
    EXPECT_EQ(gui.zoom_factor(), 1.0f);
}

TEST(TextSize, SaveOnlyAfterARealChange) {
    TempFolder root;
    // Neither folder exists yet, so saving has to create both.
    const auto saves = root / "nested/saves";
    GuiContext gui{ui::components::gui_theme()};
    float last = 1.0f;
    // A difference of 0.0005 from the last saved size counts as no change, so no file is made. The
    // step to 1.1 is written and becomes the size that later calls compare with.
    gui.set_zoom_factor(1.0005f);
    app::save_text_size(gui, saves, last);
    EXPECT_FALSE(std::filesystem::exists(saves / "text_size.txt"));
    gui.set_zoom_factor(1.1f);
    app::save_text_size(gui, saves, last);
    EXPECT_EQ(root.read("nested/saves/text_size.txt"), "1.1\n");
    EXPECT_EQ(last, 1.1f);
}

// The steps run from 0.8 to 2, and past either end there is no further step. A size between or
// below steps moves to the next one in the asked direction, so 0.5 grows to 0.8.
TEST(TextSize, Steps) {
    EXPECT_EQ(app::smaller_text_size(1.25f), 1.1f);
    EXPECT_EQ(app::larger_text_size(1.25f), 1.5f);
    EXPECT_EQ(app::larger_text_size(2.0f), std::nullopt);
    EXPECT_EQ(app::smaller_text_size(0.8f), std::nullopt);
    EXPECT_EQ(app::smaller_text_size(1.0f), 0.9f);
    EXPECT_EQ(app::larger_text_size(1.0f), 1.1f);
    EXPECT_EQ(app::larger_text_size(0.5f), 0.8f);
}
