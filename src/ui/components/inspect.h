#pragma once
// The layout inspector of a screen with `inspect` on: an overlay with every element's outline
// and a caption for the named and clickable ones, and the problems found: elements that stick
// out of the viewport and clickable elements that overlap.
#include <cstddef>
#include <string>
#include <vector>

#include "ui/components/screen_frame.h"

namespace ui::gui {
class GuiContext;
}

namespace ui::components::inspect {

using components::Rect;
using ui::components::ScreenFrame;

// "#id", or "tag[index]" for a node without an id.
std::string node_name(const ScreenFrame& frame, std::size_t index);
// The part of the node's border box left by the viewport and the ancestors that clip.
Rect visible_rect(const ScreenFrame& frame, std::size_t index, const Rect& viewport);
// Draws the overlay and returns the problem texts in the order found.
std::vector<std::string> check_layout(ui::gui::GuiContext& gui, const ScreenFrame& frame, const Rect& viewport);
// The caption of a node: its name and its box's size in whole points, "{} {}×{}".
std::string caption(const ScreenFrame& frame, std::size_t index);

}  // namespace ui::components::inspect
