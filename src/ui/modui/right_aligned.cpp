/*
 * Places a group of widgets at the right edge of the current line. ImGui needs a position before a
 * size is known, so the group's width from the last frame decides the gap, and a changed width is
 * stored and asks for another frame.
 */
#include "ui/modui/right_aligned.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/gui/context.h"

namespace modui {

namespace {

ImGuiID width_key(std::string_view id) {
    ImGui::PushID("right_aligned");
    const ImGuiID key = ImGui::GetID(id.data(), id.data() + id.size());
    ImGui::PopID();
    return key;
}

}  // namespace

float right_aligned_width(std::string_view id) { return ImGui::GetStateStorage()->GetFloat(width_key(id), 0.0f); }

void right_aligned(std::string_view id, const std::function<void()>& add_contents) {
    const ImGuiID key = width_key(id);
    ImGuiStorage* memory = ImGui::GetStateStorage();
    const float remembered = memory->GetFloat(key, 0.0f);

    ImGui::SameLine();
    const float free = ImGui::GetContentRegionAvail().x;
    // Never negative, and rounded to 1/32 pixel: 200 free with 60.01 remembered gives 140.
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
