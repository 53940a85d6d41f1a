// Chord labels and the shortcuts help.
#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/shortcuts.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

using editor::code_edit::shortcut_label;

// Checks the text of key chords and the rows of the help that lists them. shortcut_label writes
// Ctrl, then Shift, then Alt, then the key, whatever order the modifiers are given in. Both tests
// work inside a GuiContext run, the first because key names come from the toolkit and the second
// because the help has to be drawn. The help is then read back from the frame's accessibility
// output, which must be switched on before the run.
TEST(Shortcuts, LabelsPutModifiersInOneOrder) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};  // the toolkit names the other keys
    gui.run({100, 100, 1, 0, {}}, [] {
        EXPECT_EQ(shortcut_label({.ctrl = true, .command = true}, ImGuiKey_S), "Ctrl+S") << "Ctrl+ once";
        EXPECT_EQ(shortcut_label({.alt = true, .shift = true}, ImGuiKey_F), "Shift+Alt+F");
        // mac_cmd adds no prefix of its own, so the bare key name is left.
        EXPECT_EQ(shortcut_label({.mac_cmd = true}, ImGuiKey_Z), "Z");
        EXPECT_EQ(shortcut_label({.alt = true, .command = true}, ImGuiKey_DownArrow), "Ctrl+Alt+\u2193");
        EXPECT_EQ(shortcut_label({}, ImGuiKey_Escape), "Esc");
        EXPECT_EQ(shortcut_label({.command = true}, ImGuiKey_Slash), "Ctrl+/");
        EXPECT_EQ(shortcut_label({.command = true}, ImGuiKey_LeftBracket), "Ctrl+[");
        EXPECT_EQ(shortcut_label({}, ImGuiKey_F3), "F3");
    });
}

TEST(Shortcuts, TheHelpShowsSeventeenRows) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    const auto out = gui.run({800, 800, 1, 0, {}}, [] {
        ImGui::Begin("Editor shortcuts");
        editor::code_panel::shortcuts_help();
        ImGui::End();
    });
    ASSERT_TRUE(out.accessibility);
    std::vector<std::string> labels;
    // Keeps plain labels and leaves out nodes of other roles. The order of the nodes is kept, so
    // the comparison also fixes the order of the rows.
    for (const auto& [id, node] : out.accessibility->nodes)
        if (node.label && node.role == ui::gui::Role::Label) labels.push_back(*node.label);
    // One heading line and then two labels per row, the action and its keys: 1 + 17 × 2 = 35
    // entries. Where a row has two chords, three spaces part them within one label.
    const std::vector<std::string> expected = {
        "Ctrl, Alt and Shift as on your keyboard",
        "Save (and reload the mod)", "Ctrl+S",
        "Find", "Ctrl+F",
        "Replace", "Ctrl+H   Ctrl+Alt+F",
        "Next / previous match", "F3   Ctrl+G",
        "Format the file", "Shift+Alt+F",
        "Word wrap on / off", "Alt+Z",
        "Indent / outdent lines", "Tab   Ctrl+]",
        "Outdent lines", "Shift+Tab   Ctrl+[",
        "Move lines up / down", "Alt+\u2191   Alt+\u2193",
        "Copy lines up / down", "Shift+Alt+\u2191   Shift+Alt+\u2193",
        "Delete lines", "Ctrl+Shift+K",
        "Comment / uncomment lines", "Ctrl+/",
        "Select the next match too (several cursors)", "Ctrl+D",
        "Add a cursor above / below", "Ctrl+Alt+\u2193",
        "Back to one cursor", "Esc",
        "Undo / redo", "Ctrl+Z   Ctrl+Shift+Z",
        "Add a cursor where you click", "Alt+click",
    };
    EXPECT_EQ(labels, expected);
}
