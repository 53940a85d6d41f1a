#pragma once
// One settings row: "Text size", and right-aligned the smaller step, the factor and the larger
// step. A click on an enabled step sets the GUI's zoom factor to it.
#include <optional>

namespace ui::gui {
class GuiContext;
}

namespace app {

void text_size_row(ui::gui::GuiContext& gui, std::optional<float> smaller, float zoom, std::optional<float> larger);

}  // namespace app
