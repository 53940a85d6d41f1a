/*
 * Draws the text size row and applies a click to the GUI's zoom straight away. The caller picks
 * the neighbouring steps, and an empty one disables its button. The percentage comes from the
 * `zoom` passed in, so it follows a click only on the next call.
 */
#include "app/text_size_row.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "ui/gui/context.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/widgets.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace app {
namespace {

constexpr float kStepSize = 18;
constexpr ImVec2 kStepMinimum{38, 34};

// A step button; true when clicked while there is a step.
bool step_button(const char* id, std::string_view caption, std::string_view spoken, bool enabled) {
    modui::parts::ButtonLook look = modui::parts::ButtonLook::sized(kStepMinimum);
    look.text_size = kStepSize;
    look.label = spoken;
    return modui::parts::text_button(ImGui::GetID(id), caption, look, enabled).clicked;
}

}  // namespace

void text_size_row(ui::gui::GuiContext& gui, std::optional<float> smaller, float zoom, std::optional<float> larger) {
    ui::gui::label("Text size");
    modui::right_aligned("text_size", [&] {
        // Dereferencing is sound only because a disabled button never reports a click.
        if (step_button("smaller", "A\u2212", "Smaller text", smaller.has_value())) gui.set_zoom_factor(*smaller);
        ImGui::SameLine();
        // In the middle of the buttons' height.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max((kStepMinimum.y - ImGui::GetTextLineHeight()) / 2, 0.0f));
        // Rounded to a whole number, which hides the float error: 1.1f shows as "110%".
        const std::string percent = fmt::format("{:.0f}%", zoom * 100);
        ui::gui::job_label(modui::parts::text_job(percent, 15, 0, gui.style().text_color()));
        // Announced when it changes, so a screen reader hears the new size.
        ui::gui::AccessNode node;
        node.role = ui::gui::Role::Label;
        node.label = percent;
        node.live = ui::gui::Live::Polite;
        // Must follow the percentage directly, as it describes the last item drawn. The id is a
        // fixed text, so going from 100% to 110% changes one node's label instead of making a new
        // node.
        gui.describe_last_item(std::move(node), ImGui::GetID("text_size_percent"));
        ImGui::SameLine();
        if (step_button("larger", "A+", "Larger text", larger.has_value())) gui.set_zoom_factor(*larger);
    });
}

}  // namespace app
