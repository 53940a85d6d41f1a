#pragma once
// The drop-down button of the cloud forms: as wide as the text it shows, described for screen
// readers as a button with that text that is expanded while its list is open.
#include <imgui.h>

#include <string>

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
