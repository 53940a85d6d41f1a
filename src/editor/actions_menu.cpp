/*
 * Builds the menu's entries from the editor's state, draws them and carries out the chosen one.
 * actions_menu() asks actions_menu_entries() for a new list in every frame the popup is open, so
 * labels and enabled states follow the editor. Check boxes change their flag directly, two entries
 * are drawn by other panels, and the rest go to choose_action().
 */
#include "editor/actions_menu.h"

#include <imgui.h>

#include "editor/bar_controls.h"
#include "editor/editor.h"
#include "editor/widgets.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"

namespace editor {

namespace {

// Null marks an action that is not a check box. Drawing and choose_action() both decide by this,
// so a new check box needs a case here as well as an entry in the list.
bool* check_box_flag(Editor& editor, EditorAction action) {
    switch (action) {
        case EditorAction::Wrap: return &editor.wrap;
        case EditorAction::LineNumbers: return &editor.line_numbers;
        case EditorAction::StatusBar: return &editor.status_bar;
        default: return nullptr;
    }
}

}  // namespace

std::vector<ActionsMenuEntry> actions_menu_entries(const Editor& editor, bool tabbed) {
    // Find works on read-only tabs too, so it needs just an open tab, while Format needs a
    // writable one.
    const bool any_tab = !editor.tabs.empty();
    // No active tab counts as read-only.
    const bool writable = editor.active < editor.tabs.size() && !editor.tabs[editor.active].read_only;
    std::vector<ActionsMenuEntry> entries = {
        {EditorAction::Find, "Find\u2026", any_tab},
        {EditorAction::Format, "Format", writable},
        {EditorAction::Shortcuts, "Keyboard shortcuts"},
        {EditorAction::Wrap, "Word wrap", true, true},
        {EditorAction::LineNumbers, "Line numbers"},
        {EditorAction::StatusBar, "Status bar"},
    };
    if (tabbed) {
        entries.push_back({EditorAction::DockGame, editor.pip_open ? "Dock game to tab" : "Pop out game overlay", true, true});
        entries.push_back({EditorAction::AccountSharing, "Account & Sharing"});
        // The label is empty because actions_menu() hands this entry and the next to their panels
        // before it would use a label.
        entries.push_back({EditorAction::StateTab, ""});
        entries.push_back({EditorAction::TestsToggle, ""});
    } else if (editor.fill) {
        entries.push_back({EditorAction::GameOverlay, editor.pip_open ? "Hide game overlay" : "Show game overlay", true, true});
    }
    return entries;
}

// Flags are flipped first and return; the switch handles the others. Entries drawn by other panels
// fall to the default and do nothing.
void choose_action(Editor& editor, EditorAction action) {
    if (bool* flag = check_box_flag(editor, action)) {
        *flag = !*flag;
        return;
    }
    switch (action) {
        case EditorAction::Find:
            editor.find_requested = true;
            // Find also resets the view and the split offset, whatever was shown before.
            editor.view = {};
            editor.split_offset = 0;
            break;
        case EditorAction::Format: editor.format_requested = true; break;
        case EditorAction::Shortcuts: editor.shortcuts_open = !editor.shortcuts_open; break;
        case EditorAction::DockGame:
            // Popping the game out of its view leaves the view empty, so the code takes it.
            if (!editor.pip_open && editor.view.kind == EditorView::Kind::Game) editor.view = {};
            // With the overlay closed and the Game view showing, one choice resets the view and
            // opens the overlay. With it open, the choice closes it and leaves the view alone.
            editor.pip_open = !editor.pip_open;
            break;
        case EditorAction::AccountSharing: editor.cloud.sharing_open = true; break;
        case EditorAction::GameOverlay: editor.pip_open = !editor.pip_open; break;
        default: break;
    }
}

void actions_menu(Editor& editor, bool tabbed) {
    // Keeps the plain ids "button" and "menu" apart from others in the window. OpenPopup and
    // BeginPopup must both run within this scope, or the popup would be opened under one id and
    // looked for under another.
    ImGui::PushID("editor_actions");
    modui::parts::ButtonLook look = modui::parts::ButtonLook::text_sized(18);
    look.label = "Editor actions & view settings";
    const modui::parts::Pressed pressed = modui::parts::text_button(ImGui::GetID("button"), "\u22ef", look, true);
    if (pressed.hovered) ImGui::SetTooltip("Editor actions & view settings");
    if (pressed.clicked) ImGui::OpenPopup("menu");
    if (ImGui::BeginPopup("menu")) {
        for (const ActionsMenuEntry& entry : actions_menu_entries(editor, tabbed)) {
            if (entry.separator_before) ImGui::Separator();
            if (entry.action == EditorAction::StateTab) {
                state_panel::state_tab(editor);
            } else if (entry.action == EditorAction::TestsToggle) {
                tests_panel::tests_toggle(editor);
            } else if (bool* flag = check_box_flag(editor, entry.action)) {
                // The check box flips the flag itself; calling choose_action() as well would flip
                // it back.
                ui::gui::checkbox(entry.label, *flag);
            } else if (menu_entry(entry.label, entry.enabled)) {
                choose_action(editor, entry.action);
            }
        }
        // ImGui wants EndPopup just when BeginPopup returned true, whereas PopID below runs in
        // either case.
        ImGui::EndPopup();
    }
    ImGui::PopID();
    // Leaves the line open for the control that follows.
    ImGui::SameLine();
}

}  // namespace editor
