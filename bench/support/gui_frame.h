#pragma once
// The frame that the GUI benchmarks draw: a 1280x720 window at scale 1 with no input, and a
// borderless window at its top-left corner holding the part being measured.
#include <imgui.h>

#include <functional>

#include "ui/gui/context.h"

inline ui::gui::GuiFrameInput frame_input(double time) { return {1280, 720, 1, time, {}}; }

inline void in_window(const char* id, float width, const std::function<void()>& body) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 720});
    ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
}
