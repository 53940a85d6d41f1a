#pragma once
// A GUI toolkit context of its own while one of these lives, for code that reads the toolkit's
// tables (its key names) outside a drawn frame.
#include <imgui.h>

struct ToolkitContext {
    ToolkitContext() { ImGui::SetCurrentContext(ImGui::CreateContext()); }
    ~ToolkitContext() { ImGui::DestroyContext(); }
    ToolkitContext(const ToolkitContext&) = delete;
    ToolkitContext& operator=(const ToolkitContext&) = delete;
};
