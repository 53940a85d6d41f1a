#include "editor/editor_bar.h"
#include "editor/widgets.h"

#include <imgui.h>

#include "editor/bar_rows.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "ui/modui/render_parts.h"

namespace editor {

namespace {
constexpr ui::Color32 kStatusGreen = kPositiveGreen;

// In the toolkit's font, so it sits on the same line as the bar's buttons.
void coloured_label(std::string_view text, ui::Color32 color) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::toolkit_color(color));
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
    if (narrow) {
        parts::ButtonLook look;
        look.selected = editor.tree_open;
        if (editor.tree_open) look.fill = ui::GuiContext::current().style().selection_fill;
        if (parts::text_button(ImGui::GetID("mods_toggle"), "Mods", look, true).clicked) editor.tree_open = !editor.tree_open;
        ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    coloured_label("Mod editor", parts::roles().strong);
    ImGui::SameLine();
    if (status_label(editor, Clock::now())) ImGui::SameLine();
    editor::editor_bar_row(world, narrow, editor);
}

}  // namespace editor
