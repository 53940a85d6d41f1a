#pragma once
// A borderless window covering one rectangle of the editor window, for each of its areas.
#include <imgui.h>

#include <functional>
#include <optional>

#include "editor/editor.h"

namespace editor {

inline constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_NoBringToFrontOnFocus;

// Runs `body` in the window; without `inner_margin` the style's window padding applies.
void in_panel(const char* id, const sys::Rect& r, const std::function<void()>& body,
              std::optional<float> inner_margin = std::nullopt);

}  // namespace editor
