#pragma once
// The GUI toolkit's look, built from the theme variables of the built-in stylesheet.
#include <imgui.h>

namespace components {

ImGuiStyle gui_theme();

}  // namespace components
