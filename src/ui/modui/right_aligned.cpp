#include "ui/modui/right_aligned.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/gui/context.h"

namespace modui {

void right_aligned(std::string_view id, const std::function<void()>& add_contents) {
    ImGui::PushID("right_aligned");
    const ImGuiID key = ImGui::GetID(id.data(), id.data() + id.size());
    ImGui::PopID();
    ImGuiStorage* memory = ImGui::GetStateStorage();
    const float remembered = memory->GetFloat(key, 0.0f);

    ImGui::SameLine();
    const float free = ImGui::GetContentRegionAvail().x;
    const float space = std::round(std::max(free - remembered, 0.0f) * 32.0f) / 32.0f;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);

    ImGui::BeginGroup();
    add_contents();
    ImGui::EndGroup();
    const float measured = ImGui::GetItemRectSize().x;
    if (std::abs(measured - remembered) > 0.5f) {
        memory->SetFloat(key, measured);
        ui::GuiContext::current().request_repaint();
    }
}

}  // namespace modui
