/*
 * Draws the text size row: a label, then the zoom between two buttons at the right. An empty
 * optional disables its button, and a press sets the zoom factor that the caller worked out.
 */
#include "ui/text_size_row.h"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/gui/context.h"
#include "ui/gui/widgets.h"
#include "ui/modui/right_aligned.h"

namespace ui {

void text_size_row(GuiContext& gui, std::optional<float> smaller, float zoom, std::optional<float> larger) {
    gui::label("Text size");
    modui::right_aligned("text_size", [&] {
        if (gui::button("A\u2212", {.enabled = smaller.has_value(), .accessible_label = "Smaller text"}))
            gui.set_zoom_factor(*smaller);
        ImGui::SameLine();
        gui::label(fmt::format("{:.0f}%", zoom * 100));
        ImGui::SameLine();
        if (gui::button("A+", {.enabled = larger.has_value(), .accessible_label = "Larger text"}))
            gui.set_zoom_factor(*larger);
    });
}

}  // namespace ui
