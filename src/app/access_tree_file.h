#pragma once
// The widgets of the accessibility tree written to a file after each frame,
// for the window tests that drive the running app: they find what to click and wait for the
// state they need there instead of at fixed places and times (MORVIC_ACCESS_TREE names the
// file). Only what the screen-reader bridge would publish is written: nothing behind a modal.
#include <cstdint>
#include <string>

#include "ui/gui/accessibility.h"

namespace app {

// A first line "frame {}" with `frame`, so that a reader can tell frames apart even when the
// widgets stay the same; then one line per node with a name (its label, or that of the node it is labelled by): role, enabled (0 or 1), checked ("-", 0 or 1), its bounds in
// window pixels ("x0 y0 x1 y1", or "-" without bounds) and the label with "\\", tab and line
// break escaped, tab-separated.
std::string access_tree_text(const ui::gui::TreeUpdate& tree, float pixels_per_point, std::uint64_t frame);

}  // namespace app
