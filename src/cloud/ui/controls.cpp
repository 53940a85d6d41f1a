/*
 * Wraps ImGui's combo, selectable and collapsing header so that each also describes itself to
 * accessibility, and supplies the framed group and wrapping row used for layout. Each wrapper
 * draws its widget first and attaches the description right after, because the description goes to
 * the last item drawn.
 */
#include "cloud/ui/controls.h"

#include <imgui.h>

#include <optional>
#include <utility>

#include "ui/gui/context.h"
#include "modui/render_parts.h"

namespace cloud::ui {

void drop_down(std::string_view id, const std::string& shown, bool enabled, const std::function<void()>& entries,
               float width) {
    const std::string id_text(id);
    // Without a given width the box fits its text plus two frame heights, leaving room for the
    // arrow: text 50 wide and a frame height of 20 give 90.
    ImGui::SetNextItemWidth(width > 0 ? width : ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetFrameHeight() * 2);
    ImGui::BeginDisabled(!enabled);
    const bool open = ImGui::BeginCombo(id_text.c_str(), shown.c_str());
    ::ui::gui::AccessNode node;
    // Described before `entries` runs, since the rows draw items of their own.
    node.role = ::ui::gui::Role::Button;
    node.label = shown;
    node.enabled = enabled;
    node.expanded = open;
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    if (open) {
        entries();
        // EndCombo may be called only when BeginCombo returned true, whereas EndDisabled must run
        // either way.
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

bool selectable_label(const std::string& text, bool selected, std::string_view description) {
    // The explicit size limits the clickable area to the text; by default it would fill the
    // remaining width.
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, ImGui::CalcTextSize(text.c_str()));
    ::ui::gui::AccessNode node;
    node.role = ::ui::gui::Role::Button;
    node.label = text;
    if (!description.empty()) node.description = std::string(description);
    node.selected = selected;
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return clicked;
}

bool section_header(std::string_view heading, std::string_view id) {
    // ImGui keeps the open state by id, so equal headings need different `id` texts to open
    // separately.
    const std::string label = std::string(heading) + "##" + std::string(id);
    const bool open = ImGui::CollapsingHeader(label.c_str());
    ::ui::gui::AccessNode node;
    node.role = ::ui::gui::Role::Button;
    node.label = std::string(heading);
    node.expanded = open;
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return open;
}

void group_frame(const std::function<void()>& body) {
    constexpr float kMargin = 6;
    const ::ui::gui::GuiStyle& style = ::ui::gui::GuiContext::current().style();
    modui::parts::framed_box(std::nullopt, style.noninteractive.bg_stroke, {kMargin, kMargin, kMargin, kMargin},
                             style.noninteractive.rounding, true, body);
}

::ui::gui::Row wrapping_row(std::string_view id) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // GetID hashes with the current id stack, so the same row name under two pushed ids gives two
    // rows.
    return ::ui::gui::Row(ImGui::GetID(id.data(), id.data() + id.size()), ::ui::gui::RowKind::Wrap,
                          style.ItemSpacing.x, style.ItemSpacing.y);
}

}  // namespace cloud::ui
