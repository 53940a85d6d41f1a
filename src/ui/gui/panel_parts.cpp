#include "ui/gui/panel_parts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/gui/context.h"

namespace ui::gui {

void spinner(float size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = window->DC.CursorPos;
    const ImRect rect(at, {at.x + size, at.y + size});
    ImGui::ItemSize(rect);
    if (!ImGui::ItemAdd(rect, 0)) return;
    const float radius = size / 2 - 1.5f;
    const float start = float(ImGui::GetTime()) * 5.0f;
    const ImVec2 centre = rect.GetCenter();
    window->DrawList->PathArcTo(centre, radius, start, start + float(M_PI) * 1.5f, 24);
    window->DrawList->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
    // It turns only while frames are drawn.
    GuiContext::current().request_repaint();
}

void activate_field(unsigned int item, bool keep_caret) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.ActiveId == item) return;
    g.NavActivateId = item;
    g.NavActivateFlags = ImGuiActivateFlags_PreferInput | (keep_caret ? ImGuiActivateFlags_TryToPreserveState : 0);
}

int take_key_presses(int key_number) {
    const ImGuiKey key = ImGuiKey(key_number);
    ImGuiKeyData* shown = ImGui::GetKeyData(key);
    if (!shown->Down || shown->DownDuration != 0.0f || ImGui::GetIO().KeyMods != ImGuiMod_None) return 0;
    // A key that is not down reads as not pressed to every widget this frame.
    shown->Down = false;
    // Presses of it that wait for later frames, up to the first text or other key: what was
    // typed after them must reach the widget before they do.
    return 1 + GuiContext::current().take_waiting_key_presses(key);
}

void keep_window_inside(float min_x, float min_y, float max_x, float max_y) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 size(std::min(window->Size.x, std::max(max_x - min_x, 1.0f)),
                      std::min(window->Size.y, std::max(max_y - min_y, 1.0f)));
    if (size.x != window->Size.x || size.y != window->Size.y) ImGui::SetWindowSize(size);
    const ImVec2 pos(std::clamp(window->Pos.x, min_x, std::max(max_x - size.x, min_x)),
                     std::clamp(window->Pos.y, min_y, std::max(max_y - size.y, min_y)));
    if (pos.x != window->Pos.x || pos.y != window->Pos.y) ImGui::SetWindowPos(pos);
}

}  // namespace ui::gui
