// Editor::ui in headless GUI frames: the layouts' areas, the game view each leaves, the game
// window's picture, the save chord and the confirmation's buttons.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>

#include "access_lookup.h"
#include "editor/editor.h"
#include "mod_host.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

struct WindowHarness {
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput out;
    double time = 0;
    float width = 1280, height = 720;

    WindowHarness() {
        host.write_mod("alpha/mod.rn", "pub fn init() { {} }\n");
        host.start();
        gui.set_accessibility_output(true);
    }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        time += 0.05;
        host.world.host_areas.clear();
        out = gui.run({width, height, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, height});
            ImGui::Begin("root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs);
            editor.ui(host.world, *host.runner, {0, 0, width, height});
            ImGui::End();
        });
    }
    bool shows(std::string_view label) const { return access_lookup::node_labelled(out.accessibility, label) != nullptr; }
    std::optional<bool> enabled(std::string_view label) const {
        const ui::gui::AccessNode* n = access_lookup::node_labelled(out.accessibility, label);
        return n ? std::optional(n->enabled) : std::nullopt;
    }
    std::pair<float, float> centre(std::string_view label) const {
        // A label can also name a node without bounds (a window's title).
        for (const ui::gui::AccessNode* n : access_lookup::nodes_labelled(out.accessibility, label))
            if (const auto point = access_lookup::point_in(n)) return *point;
        ADD_FAILURE() << "no node " << label;
        return {-1, -1};
    }
    void click(std::string_view label) {
        const auto [x, y] = centre(label);
        frame({ui::gui::input::PointerMoved{x, y}, ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }
};

}  // namespace

TEST(EditorWindowFrame, SideAndPortraitLeaveTheGameTheCentralArea) {
    unsetenv("MORVIC_EDITOR_TABS");
    WindowHarness h;
    h.frame();
    EXPECT_FALSE(h.host.world.tabbed_editor);
    const auto& areas = h.host.world.host_areas;
    for (const char* name : {"editor", "editor_toolbar", "editor_files", "editor_code"})
        EXPECT_TRUE(areas.contains(name)) << name;
    EXPECT_FLOAT_EQ(areas.at("editor").min_x, 640);
    EXPECT_EQ(h.editor.game_view_rect, (sys::Rect{0, 0, 640, 720}));
    EXPECT_FALSE(h.editor.game_view_layer);  // no floating window, whatever pip_open says
    EXPECT_EQ(h.editor.mods_list.size(), 1u);

    h.width = 899, h.height = 700;
    h.frame();
    EXPECT_EQ(h.editor.game_view_rect, (sys::Rect{0, 0, 899, 315}));

    // A window smaller than every minimum still lays out.
    h.width = 50, h.height = 40;
    h.frame();
    EXPECT_TRUE(h.editor.game_view_rect);
}

TEST(EditorWindowFrame, FillShowsTheGameInItsWindowUntilClosed) {
    unsetenv("MORVIC_EDITOR_TABS");
    WindowHarness h;
    h.editor.fill = true;
    h.width = 1000, h.height = 700;
    h.frame();
    h.frame();
    ASSERT_TRUE(h.editor.game_view_layer);
    ASSERT_TRUE(h.editor.pip_rect);
    EXPECT_FLOAT_EQ(h.editor.pip_rect->min_x, 616);
    EXPECT_FLOAT_EQ(h.editor.pip_rect->max_x - h.editor.pip_rect->min_x, 360);
    const sys::Rect picture = *h.editor.game_view_rect;
    EXPECT_GT(picture.min_x, h.editor.pip_rect->min_x);
    EXPECT_LT(picture.max_x, h.editor.pip_rect->max_x);

    h.editor.pip_open = false;
    h.frame();
    EXPECT_EQ(h.editor.game_view_rect, sys::Rect{});
    EXPECT_FALSE(h.editor.game_view_layer);
}

TEST(EditorWindowFrame, TabbedFlagComesFromTheEnvironment) {
    setenv("MORVIC_EDITOR_TABS", "", 1);
    WindowHarness h;
    h.frame();
    unsetenv("MORVIC_EDITOR_TABS");
    EXPECT_TRUE(h.host.world.tabbed_editor);
    EXPECT_TRUE(h.editor.game_view_layer);
}

TEST(EditorWindowFrame, SaveChordSavesTheActiveTab) {
    unsetenv("MORVIC_EDITOR_TABS");
    WindowHarness h;
    const ui::gui::input::Key ctrl_s{ImGuiKey_S, true, false, {.ctrl = true}};
    h.frame({ui::gui::input::ModifiersChanged{{.ctrl = true}}});
    h.frame({ctrl_s});  // no tab: nothing happens
    EXPECT_FALSE(h.editor.status);

    h.host.write_mod("alpha/notes.txt", "old\n");
    ASSERT_TRUE(h.editor.open_file(h.host.root / "mods/alpha/notes.txt"));
    h.editor.tabs[0].text = "new\n";
    h.frame({ui::gui::input::Key{ImGuiKey_S, false, false, {.ctrl = true}}});
    h.frame({ctrl_s});
    EXPECT_EQ(h.host.root.read("mods/alpha/notes.txt"), "new\n");
    ASSERT_TRUE(h.editor.status);
    EXPECT_EQ(h.editor.status->text, "Saved notes.txt");
}

TEST(EditorWindowFrame, ConfirmationButtonsAct) {
    unsetenv("MORVIC_EDITOR_TABS");
    WindowHarness h;
    h.host.write_mod("alpha/notes.txt", "old\n");
    ASSERT_TRUE(h.editor.open_file(h.host.root / "mods/alpha/notes.txt"));
    h.editor.tabs[0].text = "new\n";
    h.editor.confirm = editor::ConfirmQuit{};
    h.frame();
    h.frame();  // a window that sizes itself shows from its second frame
    ASSERT_TRUE(h.shows("Don't save"));
    h.click("Don't save");
    EXPECT_TRUE(h.editor.quit_confirmed);
    h.frame();
    EXPECT_FALSE(h.shows("Don't save"));
}

TEST(EditorWindowFrame, BarShowsTitleStatusAndTheActionsMenu) {
    unsetenv("MORVIC_EDITOR_TABS");
    WindowHarness h;
    h.editor.set_status("Saved notes.txt", false);
    h.frame();
    h.frame();  // the right-aligned row places itself from its width in the frame before
    EXPECT_TRUE(h.shows("Mod editor"));
    EXPECT_TRUE(h.shows("Saved notes.txt"));
    EXPECT_TRUE(h.shows("Close editor (F2)"));
    EXPECT_FALSE(h.shows("Mods"));  // 640 wide: the tree is a panel of its own

    h.click("Editor actions & view settings");
    h.frame();
    EXPECT_EQ(h.enabled("Find\u2026"), false);  // no tab open
    EXPECT_EQ(h.enabled("Keyboard shortcuts"), true);
    EXPECT_TRUE(h.shows("Status bar"));
    EXPECT_FALSE(h.shows("Hide game overlay"));
    h.click("Keyboard shortcuts");
    EXPECT_TRUE(h.editor.shortcuts_open);

    // An old status is gone from the bar but stays set.
    h.editor.status->set -= std::chrono::seconds(4);
    h.frame();
    EXPECT_FALSE(h.shows("Saved notes.txt"));
    EXPECT_TRUE(h.editor.status);

    // A narrow editor offers the tree as a drawer behind "Mods".
    h.editor.fill = true;
    h.width = 500;
    h.frame();
    h.frame();
    ASSERT_TRUE(h.shows("Mods"));
    h.click("Mods");
    EXPECT_FALSE(h.editor.tree_open);
}

TEST(EditorWindowFrame, TabbedViewsSwitchFromTheBar) {
    setenv("MORVIC_EDITOR_TABS", "1", 1);
    WindowHarness h;
    h.width = 800, h.height = 600;
    h.frame();
    h.frame();
    for (const char* tab : {"Files", "Code", "Game", "Editor actions & view settings", "Close editor (F2)"})
        EXPECT_TRUE(h.shows(tab)) << tab;
    EXPECT_FLOAT_EQ(h.editor.split_height, 44);
    EXPECT_TRUE(h.editor.pip_open);

    // The game moves from its floating window into the view below the bar.
    h.click("Game");
    EXPECT_FALSE(h.editor.pip_open);
    EXPECT_EQ(h.editor.view.kind, editor::EditorView::Kind::Game);
    EXPECT_EQ(h.editor.game_view_rect, (sys::Rect{0, 44, 800, 600}));
    EXPECT_FALSE(h.editor.game_view_layer);

    h.click("Files");
    EXPECT_EQ(h.editor.view.kind, editor::EditorView::Kind::Files);
    EXPECT_TRUE(h.shows("alpha"));
    EXPECT_EQ(h.editor.game_view_rect, sys::Rect{});

    // A status line below the tabs: the bar holds the whole of it, then shrinks back.
    h.editor.set_status("Saved alpha/mod.rn", false);
    h.frame();
    const ui::gui::AccessNode* status = access_lookup::node_labelled(h.out.accessibility, "Saved alpha/mod.rn");
    ASSERT_TRUE(status && status->bounds);
    EXPECT_GT(h.editor.split_height, 44);
    EXPECT_LE((*status->bounds)[3], h.editor.split_height);
    h.editor.status->set -= std::chrono::seconds(4);
    h.frame();
    EXPECT_FLOAT_EQ(h.editor.split_height, 44);

    // With a file open the Code view is split: the bar lies over the code's top, as high as
    // the game strip is kept.
    h.host.write_mod("alpha/notes.txt", "old\n");
    ASSERT_TRUE(h.editor.open_file(h.host.root / "mods/alpha/notes.txt"));
    h.editor.game_strip = 500;
    h.click("Code");
    h.frame();
    unsetenv("MORVIC_EDITOR_TABS");
    EXPECT_EQ(h.editor.view.kind, editor::EditorView::Kind::Code);
    EXPECT_FLOAT_EQ(h.editor.game_strip, 96);
    EXPECT_FLOAT_EQ(h.editor.split_height, 96);
    EXPECT_TRUE(h.shows("notes.txt"));
}
