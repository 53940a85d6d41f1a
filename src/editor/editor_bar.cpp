#include "editor/editor_bar.h"
#include "editor/widgets.h"

#include <imgui.h>

#include "editor/bar_rows.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace editor {

namespace {
constexpr ui::gui::Color32 kStatusGreen = kPositiveGreen;

// In the toolkit's font, so it sits on the same line as the bar's buttons.
void coloured_label(std::string_view text, ui::gui::Color32 color) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(color));
    ui::gui::label(text);
    ImGui::PopStyleColor();
}
}  // namespace

bool status_visible(const StatusLine& status, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - status.set).count() <= 3;
}

bool status_label(const Editor& editor, Clock::time_point now) {
    if (!editor.status || !status_visible(*editor.status, now)) return false;
    coloured_label(editor.status->text, editor.status->is_error ? kDestructiveRed : kStatusGreen);
    return true;
}

void editor_bar(Editor& editor, bool narrow, engine::world::World& world) {
    namespace parts = modui::parts;
    // The actions menu and the close button keep the bar's end at every width: what comes
    // before them, the status notice too, is cut short of them rather than pushing them out.
    const float edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const float end_width = modui::right_aligned_width(kEditorBarEnd) + ImGui::GetStyle().ItemSpacing.x;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    ImGui::PushClipRect(list.GetClipRectMin(), {edge - end_width, list.GetClipRectMax().y}, true);
    const ImVec2 cut_min = list.GetClipRectMin(), cut_max = list.GetClipRectMax();
    ui::gui::GuiContext& gui = ui::gui::GuiContext::current();
    gui.clip_descriptions(std::array{cut_min.x, cut_min.y, cut_max.x, cut_max.y});
    if (narrow) {
        parts::ButtonLook look;
        look.selected = editor.tree_open;
        if (editor.tree_open) look.fill = ui::gui::GuiContext::current().style().selection_fill;
        if (parts::text_button(ImGui::GetID("mods_toggle"), "Mods", look, true).clicked) editor.tree_open = !editor.tree_open;
        ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    coloured_label("Mod editor", parts::roles().strong);
    ImGui::SameLine();
    if (status_label(editor, Clock::now())) ImGui::SameLine();
    editor::editor_bar_row(world, narrow, editor, end_width);
    ImGui::PopClipRect();
    gui.clip_descriptions(std::nullopt);
    editor::editor_bar_end_row(editor);
}

}  // namespace editor
