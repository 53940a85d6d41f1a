#pragma once
// The sizes of docked bars, modals and fill pages, worked out from the room they get, and the
// header slide of a fill page: plain arithmetic, kept apart from the drawing.
#include "ui/gui/bars.h"
#include "modui/panel_windows.h"

namespace modui {

// Region widths from this one up dock on the right side; narrower regions dock at the bottom.
inline constexpr float kDockSideWidth = 700;
// Game views narrower than this show fill pages in their narrow form.
inline constexpr float kNarrowPage = 520;

struct DockPlacement {
    ui::gui::BarSide side = ui::gui::BarSide::Right;
    ui::gui::BarRange range;
};
// Where the bars of a region w x h points go, their default size and their range.
DockPlacement dock_placement(float width, float height);

// A bar never gets thinner than this while the others take their room.
inline constexpr float kLeastBar = 120;
// The range of one bar when `free` points are left along the bars' axis and `later` more bars
// are still to come, each of which keeps its least size: the bar gives way to the room that
// stands beside the bars now (`keep`) down to its own least size, and to the least of that room
// (`least_keep`) down to kLeastBar. So opening a panel shrinks the game view to its least, then
// the other bars, and the editor last.
ui::gui::BarRange bar_range_within(const ui::gui::BarRange& range, float free, float keep, float least_keep,
                                   std::size_t later);

// A modal's width on a screen that many points wide.
float modal_width(float screen_width);

struct FillGeometry {
    bool in_window = false;  // the game shows in the editor's game window
    bool narrow = false;
    float margin = 0;        // at the left and right of the page
    float top_inset = 0;
    float header_height = 0;
    float slide_range = 0;   // how far the header slides up until it is gone
};
// The page over the game view `game_view`, of which `visible` is the part inside the safe
// area; `has_top` when the panel has a visible header widget.
FillGeometry fill_geometry(const ViewRect& game_view, const ViewRect& visible, bool in_window, bool has_top);

// The header's new slide offset (0 down to -range) after the column moved from
// `previous_scroll` to `scroll`: it follows the scrolling, and shows whole at the top.
float header_slide(float slide, float previous_scroll, float scroll, float range);

}  // namespace modui
