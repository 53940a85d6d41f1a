/*
 * Pins a window to the given rectangle on each call and runs the body while ImGui reports it
 * shown.
 */
#include "editor/area_panel.h"

#include <algorithm>

namespace editor {

void in_panel(const char* id, const sys::Rect& r, const std::function<void()>& body,
              std::optional<float> inner_margin) {
    ImGui::SetNextWindowPos({r.min_x, r.min_y});
    // ImGui takes a size of 0 as fit to content, hence at least 1.
    ImGui::SetNextWindowSize({std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
    if (inner_margin) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {*inner_margin, *inner_margin});
    const bool shown = ImGui::Begin(id, nullptr, kPanelFlags);
    // Begin has read the padding by now; popping it here keeps it from windows the body opens.
    if (inner_margin) ImGui::PopStyleVar();
    if (shown) body();
    // ImGui needs End even when Begin returned false.
    ImGui::End();
}

}  // namespace editor
