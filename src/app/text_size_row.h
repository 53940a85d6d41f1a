#pragma once
// One settings row: "Text size", and right-aligned the smaller step, the factor and the larger
// step. A click on an enabled step sets the GUI's zoom factor to it.
#include <optional>

namespace ui {

class GuiContext;

void text_size_row(GuiContext& gui, std::optional<float> smaller, float zoom, std::optional<float> larger);

}  // namespace ui
