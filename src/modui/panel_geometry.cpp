/*
 * Works out bar, modal and page sizes from the room given, without state: the caller keeps the
 * slide offset and hands it back to header_slide each time.
 */
#include "modui/panel_geometry.h"

#include <algorithm>

namespace modui {

DockPlacement dock_placement(float width, float height) {
    DockPlacement place;
    if (width >= kDockSideWidth) {
        place.side = ui::gui::BarSide::Right;
        place.range = {360, 240, std::max(0.6f * width, 240.0f)};
    } else {
        place.side = ui::gui::BarSide::Bottom;
        place.range = {0.4f * height, 140, std::max(0.7f * height, 140.0f)};
    }
    // Matters for low regions: at height 200 the default of 80 is raised to the minimum of 140.
    place.range.default_size = std::clamp(place.range.default_size, place.range.min, place.range.max);
    return place;
}

ui::gui::BarRange bar_range_within(const ui::gui::BarRange& range, float free, float keep, float least_keep,
                                   std::size_t later) {
    ui::gui::BarRange within = range;
    const float others = float(later) * range.min;
    // With free 700, least_keep 300, one later bar and a minimum of 240, this gives 160. If keep
    // is 500, the maximum and minimum both become 160, so the bar has one possible size.
    const float at_least = std::min(range.min, std::max(free - least_keep - others, kLeastBar));
    within.max = std::min(range.max, std::max(free - keep - others, at_least));
    within.min = std::min(range.min, within.max);
    within.default_size = std::clamp(range.default_size, within.min, within.max);
    return within;
}

float modal_width(float screen_width) { return std::clamp(screen_width - 36, 220.0f, 480.0f); }

FillGeometry fill_geometry(const ViewRect& g, const ViewRect& visible, bool in_window, bool has_top) {
    FillGeometry f;
    f.in_window = in_window;
    f.narrow = g.width() < kNarrowPage;
    if (in_window) {
        f.margin = 6;
        f.top_inset = 6;
    } else {
        f.margin = f.narrow ? 8 : std::clamp(0.04f * visible.width(), 24.0f, 64.0f);
        f.top_inset = std::max(visible.min_y - g.min_y, 12.0f);
    }
    f.header_height = f.narrow && has_top ? 92 : 52;
    f.slide_range = f.header_height + f.top_inset;
    return f;
}

float header_slide(float slide, float previous_scroll, float scroll, float range) {
    if (scroll <= 1) return 0;
    // Scrolling from 100 to 130 moves a slide of -20 to -50; scrolling back up brings the header
    // back at the same rate.
    return std::clamp(slide - (scroll - previous_scroll), -range, 0.0f);
}

}  // namespace modui
