/*
 * Draws immediate-mode pieces into whichever ImGui window is open at the call and hands results
 * back through the reference parameters. Custom-drawn items are also described to the GuiContext
 * for accessibility; that call refers to the last item, so it has to come right after the item it
 * describes.
 */
#include "editor/lent_pieces.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "cloud/ui/choice_lists.h"
#include "editor/row_menus.h"
#include "engine/world/ui_objects.h"
#include "ui/gui/context.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/widgets.h"

namespace editor {

void modal_header(const engine::world::Panel& panel, float width, bool& close) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ui::gui::LayoutJob job;
    ui::gui::TextFormat format;
    format.size = 20;
    format.color = style.strong_text_color();
    job.append(panel.title, format);
    const auto [title_width, title_height] = ui::gui::job_label(job);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Label;
    node.label = panel.title;
    ui::gui::GuiContext::current().describe_last_item(std::move(node), ImGui::GetID(panel.title.c_str()));
    // The button keeps to the right end even when a long title reaches under it.
    const float side = style.interaction_height;
    ImGui::SameLine();
    // With a width of 400, a side of 24 and a title 100 by 28, the button lands at x + 376, y + 2.
    // A title wider than 376 moves it to the title's end.
    ImGui::SetCursorScreenPos({at.x + std::max(width - side, title_width), at.y + std::max(title_height - side, 0.0f) / 2});
    close_button(close);
}

void modal_body(const engine::world::Panel& panel, float width, float screen_height, bool& close,
                const std::function<void()>& widgets) {
    modal_header(panel, width, close);
    // ImGui adds its own item spacing, so that is taken off the gap: a spacing of 4 leaves a
    // 2-point dummy, and one above 6 leaves none.
    ImGui::Dummy({0, std::max(6 - ImGui::GetStyle().ItemSpacing.y, 0.0f)});
    // The limits apply to the next window begun, so nothing may come between this and BeginChild.
    // The child grows with its content up to the limit, 650 on a 1000-point screen, and then
    // scrolls.
    ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, 0.65f * screen_height});
    if (ImGui::BeginChild("modal_scroll", {width, 0}, ImGuiChildFlags_AutoResizeY)) widgets();
    ImGui::EndChild();
}

void choice_menu(std::span<const std::string> choices, std::string& current) {
    std::optional<std::string> picked;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Index-based IDs keep choices with equal text apart.
        ImGui::PushID(int(i));
        const bool selected = choices[i] == current;
        if (ImGui::Selectable(choices[i].c_str(), selected)) picked = choices[i];
        ui::gui::AccessNode node;
        node.role = ui::gui::Role::Button;
        node.label = choices[i];
        node.selected = selected;
        ui::gui::GuiContext::current().describe_last_item(std::move(node));
        ImGui::PopID();
    }
    // Assigned after the loop, so every row of this frame is compared with the same value.
    if (picked) current = std::move(*picked);
}

void package_name_row(std::optional<std::string>& package, std::string& name, std::string_view own_name,
                      std::span<const std::string> namespaces) {
    ui::gui::label("Package");
    ImGui::SameLine();
    const std::string shown = fmt::format("@{}", package ? std::string_view(*package) : own_name);
    // Two frame heights leave room for the arrow and padding beside the text.
    ImGui::SetNextItemWidth(std::max(ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetFrameHeight() * 2, 120.0f));
    const bool open = ImGui::BeginCombo("##publish-package", shown.c_str());
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = shown;
    node.expanded = open;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    if (open) {
        cloud::ui::publish_namespace_choices(package, own_name, namespaces);
        // EndCombo may be called just when BeginCombo returned true.
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ui::gui::label("Name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180);
    ui::gui::text_field("##package_name", name, "");
}

}  // namespace editor
