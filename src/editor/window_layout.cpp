/*
 * Works out the editor's layout and panel sizes from plain numbers, without drawing or stored
 * state. The layout is chosen first, and the panel ranges and the room beside the docks follow
 * from it. Ranges are built so that a window too small for its panels still gives a usable size.
 */
#include "editor/window_layout.h"

#include <algorithm>

namespace editor {

WindowLayout choose_layout(float width, float height, bool tabbed, bool fill) {
    if (tabbed) return WindowLayout::Tabbed;
    if (fill) return WindowLayout::Fill;
    // 800 by 600 is portrait, since 800 is at most 840; 800 by 500 is side, since the limit is
    // then 700.
    if (width < 900 && width <= 1.4f * height) return WindowLayout::Portrait;
    return WindowLayout::Side;
}

// Written with max and min rather than std::clamp, which needs min <= max: a window smaller
// than a panel's minimum gives exactly that range.
float PanelExtent::clamp(float size) const { return std::max(min, std::min(size, max)); }

namespace {
// The starting size goes through the same clamp as a drag, so a panel never opens outside its
// range.
PanelExtent extent(float initial, float min, float max) {
    PanelExtent e{initial, min, max};
    e.initial = e.clamp(initial);
    return e;
}
}  // namespace

PanelExtent editor_panel_extent(WindowLayout layout, float width, float height) {
    if (layout == WindowLayout::Portrait)
        return extent(0.55f * height, std::min(height, kEditorLeastHeight),
                      std::max(height - kGameLeastHeight, kEditorLeastHeight));
    // A width of 1000 starts at 500 within 320 to 800. A width of 250 gives a minimum of 250 and a
    // start of 125 raised to 250.
    return extent(0.5f * width, std::min(width, kEditorLeastWidth), std::max(width - kGameLeastWidth, kEditorLeastWidth));
}

RoomBeside room_beside_docks(float window_width, float window_height, bool editor_shown, bool tabbed, bool fill,
                             float editor_size) {
    if (!editor_shown) return {kGameLeastWidth, kGameLeastHeight, kGameLeastWidth, kGameLeastHeight};
    switch (choose_layout(window_width, window_height, tabbed, fill)) {
        case WindowLayout::Side: {
            const float least = kEditorLeastWidth + kGameLeastWidth;
            // An editor 500 wide needs 700 now, while the least stays 520.
            return {std::max(editor_size + kGameLeastWidth, least), kGameLeastHeight, least, kGameLeastHeight};
        }
        case WindowLayout::Portrait: {
            const float least = kEditorLeastHeight + kGameLeastHeight;
            return {kGameLeastWidth, std::max(editor_size + kGameLeastHeight, least), kGameLeastWidth, least};
        }
        default:  // the editor fills what is left
            return {kEditorLeastWidth, kEditorLeastHeight, kEditorLeastWidth, kEditorLeastHeight};
    }
}

PanelExtent tree_drawer_extent(float height) {
    // At a height of 100 both ends of the range are 80, so the drawer can't be resized.
    return extent(0.4f * height, std::min(height, 80.0f), std::max(height - 80, 80.0f));
}

PanelExtent tree_panel_extent(float width) { return extent(220, 140, std::max(0.6f * width, 140.0f)); }

sys::Rect game_window_initial_rect(const std::optional<sys::Rect>& saved, const sys::Rect& bounds) {
    if (saved) return *saved;
    const float w = std::max(0.36f * bounds.width(), 240.0f);
    const float h = w * 9 / 16;
    const float left = bounds.max_x - w - 24, top = bounds.max_y - h - 24;
    return {left, top, left + w, top + h};
}

sys::Rect tabbed_game_window_bounds(const sys::Rect& area, float bar_bottom) {
    sys::Rect bounds = area;
    // With an area from 0 to 600, a bar ending at 40 puts the top at 40, while one ending at 580
    // is held to 510.
    bounds.min_y = std::min(std::max(area.min_y, bar_bottom), area.max_y - 90);
    return bounds;
}

}  // namespace editor
