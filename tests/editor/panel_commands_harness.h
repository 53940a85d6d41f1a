/*
 * Runs the code panel's steps on a single in-memory tab so tests can send keys and clicks and read
 * back the text, selection and status. Each frame passes its input through the panel's commands
 * first, then the find bar, then the code editor and the text edit, so an earlier step can take an
 * event before a later one sees it. The editor, the GUI context and the widget id are shared by
 * all steps. Lookups and clicks rely on the tree left by the latest frame, so a change shows only
 * after another frame.
 */
#pragma once
// A headless GUI frame of the code panel's file view for one open tab, in the panel's order:
// its chords and requests, the find bar, then the code editor's pass and the text edit. The
// accessibility tree of each frame tells where the widgets are.
#include <imgui.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "editor/code_edit_pass.h"
#include "editor/code_layouter.h"
#include "editor/code_panel_commands.h"
#include "editor/editor.h"
#include "editor/find.h"
#include "editor/highlight.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"

// The folder is declared before the editor because the editor's path is built from it.
struct PanelCommandsHarness {
    TempFolder root;
    editor::Editor editor{root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::WidgetId id;
    editor::highlight::LayoutCache cache;
    editor::code_panel::FindHighlights highlights;
    std::vector<ui::gui::GuiInputEvent> left_for_the_edit;  // the frame's events after the panel's chords
    std::optional<ui::gui::TreeUpdate> tree;
    bool is_script = true;
    double time = 0;

    // The tab is built by hand and its file is never written. Text and saved text start equal, so
    // the tab begins without unsaved changes.
    explicit PanelCommandsHarness(std::string text, std::string name = "mod.rn") {
        editor::EditorTab tab;
        tab.path = root / "mods" / name;
        tab.text = tab.saved_text = std::move(text);
        editor.tabs.push_back(std::move(tab));
        // The id comes from the tab's path, so the tab has to be in the list first.
        id = ui::gui::widget_id("code", tab_path());
        gui.set_accessibility_output(true);
        ui::gui::focus_text_edit(gui, id);
        frame();
    }

    std::string tab_path() const { return editor.tabs[0].path.string(); }
    editor::EditorTab& tab() { return editor.tabs[0]; }
    std::string& text() { return tab().text; }

    ui::gui::GuiFrameOutput frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        time += 0.1;
        ui::gui::GuiFrameOutput out = gui.run({900, 600, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({900, 600});
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            // The step returned here is handed to the find bar, which acts on it in the same
            // frame.
            const int step = editor::code_panel::panel_commands(editor, tab(), is_script, gui, id);
            left_for_the_edit = gui.frame_input();
            highlights = editor::code_panel::find_and_replace(editor, tab(), gui, id, step);
            // Without the focus the code editor's pass is skipped, so keys typed in the find bar
            // don't edit the code.
            if (ui::gui::focused_text_edit(gui) == id)
                editor::code_edit::code_editor(editor.code_edit, gui, id, text(), "//", tab().read_only);
            ui::gui::TextEditOptions options;
            options.id = id;
            options.code = true;
            options.layouter = editor::highlight::code_layouter(cache, editor::highlight::Language::Script, true, false);
            ui::gui::text_edit(text(), options);
            ImGui::End();
        });
        tree = out.accessibility;
        return out;
    }

    void select(std::size_t anchor, std::size_t head) {
        editor::code_edit::select_range(editor.code_edit, gui, id, text(), anchor, head);
    }
    std::optional<std::pair<std::size_t, std::size_t>> selection() {
        return editor::code_edit::selection(gui, id, text());
    }

    // Every label text and button name the last frame described.
    bool shows(const std::string& label) const {
        if (tree)
            for (const auto& [node_id, node] : tree->nodes)
                if (node.label == label) return true;
        return false;
    }
    // Returns the first match that has bounds. With placeholder set it compares the hint text of a
    // field instead of its label.
    std::optional<std::array<float, 4>> bounds(const std::string& label, bool placeholder = false) const {
        if (tree)
            for (const auto& [node_id, node] : tree->nodes)
                if ((placeholder ? node.placeholder : node.label) == label && node.bounds) return node.bounds;
        return std::nullopt;
    }
    void click(const std::string& label, bool placeholder = false) {
        const auto b = bounds(label, placeholder);
        ASSERT_TRUE(b) << label;
        // Bounds are left, top, right, bottom: edges at 100 and 140 give 120.
        const float x = ((*b)[0] + (*b)[2]) / 2, y = ((*b)[1] + (*b)[3]) / 2;
        // Move, press and release each get a frame of their own, so the widget is hovered before
        // the button goes down.
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }
    void press(ImGuiKey key, ui::gui::Modifiers modifiers = {}) {
        frame({ui::gui::input::Key{key, true, false, modifiers}});
        frame({ui::gui::input::Key{key, false, false, modifiers}});
    }
    std::string status() const { return editor.status ? editor.status->text : "<none>"; }
};
