/*
 * Ends a group of widgets at the right edge by subtracting its stored width from the room left,
 * then measures what was drawn and stores that for the next frame. Both entry points share the key
 * and the drawing helper; `right_aligned` never starts left of the cursor, while `right_end` may
 * step back over earlier content. With nothing stored yet the width counts as 0, so the first
 * frame starts the row at the edge itself.
 */
#include "modui/right_aligned.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/gui/context.h"

namespace modui {

namespace {

// The pushed scope keeps the key apart from a widget of the same name in this window.
ImGuiID width_key(std::string_view id) {
    ImGui::PushID("right_aligned");
    const ImGuiID key = ImGui::GetID(id.data(), id.data() + id.size());
    ImGui::PopID();
    return key;
}

// Draws the row as a group from where the cursor stands and remembers its width.
void remembered_group(ImGuiID key, float remembered, const std::function<void()>& add_contents) {
    ImGui::BeginGroup();
    add_contents();
    ImGui::EndGroup();
    const float measured = ImGui::GetItemRectSize().x;
    // The half-point tolerance keeps rounding differences from requesting repaints without end.
    if (std::abs(measured - remembered) > 0.5f) {
        ImGui::GetStateStorage()->SetFloat(key, measured);
        ui::gui::GuiContext::current().request_repaint();
    }
}

}  // namespace

float right_aligned_width(std::string_view id) { return ImGui::GetStateStorage()->GetFloat(width_key(id), 0.0f); }

void right_aligned(std::string_view id, const std::function<void()>& add_contents, float keep_right) {
    const ImGuiID key = width_key(id);
    const float remembered = ImGui::GetStateStorage()->GetFloat(key, 0.0f);

    ImGui::SameLine();
    const float free = ImGui::GetContentRegionAvail().x - keep_right;
    const float space = std::round(std::max(free - remembered, 0.0f) * 32.0f) / 32.0f;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + space);
    remembered_group(key, remembered, add_contents);
}

void right_end(std::string_view id, const std::function<void()>& add_contents) {
    const ImGuiID key = width_key(id);
    const float remembered = ImGui::GetStateStorage()->GetFloat(key, 0.0f);

    ImGui::SameLine();
    // The region's right edge, also when the cursor has run past it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float edge = at.x + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({std::round((edge - remembered) * 32.0f) / 32.0f, at.y});
    remembered_group(key, remembered, add_contents);
}

}  // namespace modui
