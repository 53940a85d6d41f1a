#pragma once
// The drop-down button of the cloud screens: it shows the chosen entry's text and, while open,
// the list that a choice-list function draws.
#include <imgui.h>

#include <string>
#include <utility>

#include "ui/gui/context.h"

namespace cloud::ui {

// A drop-down under `id` whose button shows `shown`; `entries` draws the open list.
template <typename Entries>
void drop_down(const char* id, const std::string& shown, bool enabled, Entries&& entries) {
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(shown.c_str()).x + ImGui::GetFrameHeight() * 2);
    ImGui::BeginDisabled(!enabled);
    const bool open = ImGui::BeginCombo(id, shown.c_str());
    ::ui::AccessNode node;
    node.role = ::ui::Role::Button;
    node.label = shown;
    node.enabled = enabled;
    node.expanded = open;
    ::ui::GuiContext::current().describe_last_item(std::move(node));
    if (open) {
        entries();
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

}  // namespace cloud::ui
