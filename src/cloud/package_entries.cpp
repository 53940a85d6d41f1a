/*
 * Draws the drop-down's rows and stores a clicked one in `choice`; each row is also described to
 * the accessibility layer.
 */
#include "cloud/package_entries.h"

#include <fmt/format.h>
#include <imgui.h>

#include "ui/gui/context.h"

namespace cloud::ui {
namespace {

bool entry(const std::string& text, bool selected, int index) {
    // The index keeps ImGui's ids apart even when two rows have the same text.
    ImGui::PushID(index);
    const bool clicked = ImGui::Selectable(text.c_str(), selected);
    ImGui::PopID();
    ::ui::AccessNode node;
    // Must follow the Selectable directly, as the description attaches to the last item drawn.
    node.role = ::ui::Role::Button;
    node.label = text;
    node.selected = selected;
    ::ui::GuiContext::current().describe_last_item(std::move(node));
    return clicked;
}

}  // namespace

void package_entries(std::optional<std::string>& choice, std::string_view own_name,
                     std::span<const std::string> namespaces) {
    if (entry(fmt::format("@{} (yours)", own_name), !choice, 0)) choice.reset();
    // Ids start at 1 because the own-name row uses 0.
    for (std::size_t i = 0; i < namespaces.size(); ++i)
        if (entry(fmt::format("@{}", namespaces[i]), choice == namespaces[i], int(i) + 1)) choice = namespaces[i];
}

}  // namespace cloud::ui
