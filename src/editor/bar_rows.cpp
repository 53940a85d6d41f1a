/*
 * Lays out the right-aligned rows of the editor's bars, its code status line and its file tree
 * header. Clicks act at once on the world or on the editor's flags, and later draws read those.
 * editor_bar_row() is the involved one: it copies the panels' state, shares the free width among
 * their titles and stores a measured width in ImGui's storage for its next frame.
 */
#include "editor/bar_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "cloud/cloud_state.h"
#include "editor/bar_controls.h"
#include "editor/editor.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "modui/icons.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace editor {
namespace {

namespace parts = modui::parts;
using modui::right_aligned;

// A panel's title in the bar keeps at least this much of itself before "…".
constexpr float kLeastToggleLabel = 24;

struct PanelToggle {
    // A copy of the title, so drawing needs no further read of the panel.
    std::string title;
    // The index in world.panels, not in the list of toggles: panels without a toggle are skipped,
    // so the two can differ.
    std::size_t position = 0;
    bool open = false;
};

// The panels that get a toggle, as they read now.
std::vector<PanelToggle> panel_toggles(const engine::world::World& world) {
    std::vector<PanelToggle> toggles;
    for (std::size_t at = 0; at < world.panels.size(); ++at) {
        const auto panel = world.panels[at].panel.try_read();
        // A panel that can't be read at this moment gets no toggle in this frame. Filling and
        // modal panels never get one.
        if (!panel || (*panel)->fill || (*panel)->modal) continue;
        toggles.push_back({(*panel)->title, at, (*panel)->open});
    }
    return toggles;
}

// A selectable label showing `text`, at most `max_width` wide, drawn selected while `selected`:
// whether it was clicked.
bool selectable_label(std::size_t slot, std::string_view text, bool selected, std::string_view tooltip, float max_width) {
    parts::ButtonLook look;
    look.max_text_width = max_width;
    look.selected = selected;
    look.stroke = false;
    if (selected) look.fill = ui::gui::GuiContext::current().style().selection_fill;
    else look.fill = ui::gui::Color32{};
    // The slot is part of the id, so two panels with the same title stay separate buttons.
    const parts::Pressed pressed = parts::text_button(parts::mix(ImGui::GetID("panel_toggle"), slot), text, look, true);
    // The length is passed along because a string_view need not end in a zero byte.
    if (pressed.hovered) ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
    return pressed.clicked;
}

// The actions menu and the close button, which end both layouts' bars.
void end_controls(editor::Editor& editor, bool tabbed) {
    editor::actions_menu(editor, tabbed);
    if (modui::icons::icon_button("close", "Close editor (F2)").clicked) editor.shown = false;
}

}  // namespace

void editor_bar_row(engine::world::World& world, bool narrow, editor::Editor& editor, float keep_right) {
    const std::vector<PanelToggle> toggles = panel_toggles(world);
    // The Assistant panel is drawn as an icon, so it takes no share of the width for titles.
    const auto texts = std::ranges::count_if(toggles, [](const PanelToggle& t) { return t.title != "Assistant"; });
    // The panels' titles share what the bar's other widgets (as wide as last frame) leave: a
    // narrow editor cuts them short with "…" instead of pushing the row past its edge.
    ImGui::SameLine();
    const ImGuiID others_key = ImGui::GetID("editor_bar_others");
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    const ImVec2 padding = ImGui::GetStyle().FramePadding, spacing = ImGui::GetStyle().ItemSpacing;
    // Nothing is stored before the first frame, so the titles may get too much room then; the next
    // frame corrects it.
    const float room = ImGui::GetContentRegionAvail().x - keep_right - memory.GetFloat(others_key, 0);
    // With 300 of room, 3 titles, a padding of 4 and a spacing of 8, each text gets 100 - 8 - 8 =
    // 76. With 90 of room that would be 14, so the minimum of 24 applies and the row may outgrow
    // its room.
    const float label_width =
        texts > 0 ? std::max(room / float(texts) - 2 * padding.x - spacing.x, kLeastToggleLabel) : 0;
    float toggles_width = 0;
    right_aligned("editor_bar", [&] {
        for (const PanelToggle& toggle : toggles) {
            const bool text = toggle.title != "Assistant";
            const bool clicked = !text ? modui::icons::icon_toggle(toggle.open, "assistant", "Assistant (F3)").clicked
                                       : selectable_label(toggle.position, toggle.title, toggle.open,
                                                          "Show or hide this mod's panel", label_width);
            // Measured right after the title is drawn, while it is still the last item, and with
            // the spacing that follows it.
            if (text) toggles_width += ImGui::GetItemRectSize().x + spacing.x;
            if (clicked) world.set_panel_open_at(toggle.position, !toggle.open);
            ImGui::SameLine();
        }
        // A narrow bar shortens the label; the tooltip gives the full name either way.
        if (ui::gui::button(narrow ? "Account" : "Account & Sharing")) editor.cloud.sharing_open = true;
        ImGui::SetItemTooltip("Account & Sharing");
        ImGui::SameLine();
        editor::state_panel::state_tab(editor);
        editor::tests_panel::tests_toggle(editor);
        ImGui::SameLine();
        // The icon shows the layout a click leads to, not the present one.
        const bool clicked = editor.fill
                                 ? modui::icons::icon_button("split", "Game beside the editor (split view)").clicked
                                 : modui::icons::icon_button("full", "Editor fills the window, the game in a window over it").clicked;
        if (clicked) editor.fill = !editor.fill;
    }, keep_right);
    // A row 500 wide with 300 of titles stores 200. If the titles were left in, their width would
    // be taken off the room they are meant to share.
    memory.SetFloat(others_key, ImGui::GetItemRectSize().x - toggles_width);
}

void editor_bar_end_row(editor::Editor& editor) {
    modui::right_end(kEditorBarEnd, [&] { end_controls(editor, false); });
}

void tab_bar_row(editor::Editor& editor) {
    // Uses the same row id as editor_bar_row(), but its controls are just the closing ones, in
    // their tabbed form.
    right_aligned("editor_bar", [&] { end_controls(editor, true); });
}

// "Lua" with wrapping on and editing allowed gives "Lua · Wrap"; a part that doesn't apply leaves
// no separator behind.
std::string code_status_text(std::string_view language, bool wrap, bool read_only) {
    return fmt::format("{}{}{}", language, wrap ? " \u00b7 Wrap" : "", read_only ? " \u00b7 RO" : "");
}

void code_status_row(std::string_view language, bool wrap, bool read_only) {
    right_aligned("code_status_bar", [&] {
        const std::string text = code_status_text(language, wrap, read_only);
        parts::line_label(text, ImGui::GetFontSize(), parts::roles().weak);
    });
}

void tree_header_row(editor::Editor& editor) {
    right_aligned("tree_header", [&] {
        // focus_toggle() just reports the click, so the flag is flipped here and the new look
        // shows from the next frame.
        if (editor::tree::focus_toggle(editor.tree_focus)) editor.tree_focus = !editor.tree_focus;
        ImGui::SameLine();
        if (ui::gui::button("+ New")) editor.open_new_dialog(false);
        ImGui::SetItemTooltip("Make a new mod or experience");
    });
}

}  // namespace editor
