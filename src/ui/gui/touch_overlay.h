#pragma once
// The touch controls' overlay, painted with the GUI toolkit.
#include "engine/core/touch.h"

namespace ui::gui {

// Paints the overlay on the GUI area "touch_stick" over the view, clipped to it, and asks
// for a repaint within 16 ms while it shows so the fade runs without input. Inside a GUI
// frame only.
void draw_overlay(const engine::core::touch::TouchControls& controls, const engine::core::touch::Rect& view);

}  // namespace ui::gui
