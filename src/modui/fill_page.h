#pragma once
// The parts of a fill page that the page drawing (mod_panels.h) is made of: the brand row of
// its header, and its column with the bar of pinned widgets below it.
#include <cstdint>
#include <span>
#include <string_view>

#include "rune/value.h"
#include "modui/render.h"

namespace engine::world {
struct Panel;
}

namespace modui {

// The brand picture, the panel's title and, unless narrow, the header widgets at `top` at the
// right end of the row.
void fill_top_header(bool narrow, const engine::world::Panel& panel, std::uint64_t owner,
                     std::span<const rune::Value> widgets, std::span<const std::size_t> top, WidgetDrawContext& context);

// The bar of pinned widgets at the bottom of the current region and the scrolling column of
// the others above it, whose first `top_gap` points stay clear of the header. Takes the
// panel's focus request out; returns the column's scroll offset.
float draw_fill_panel_bar(std::uint64_t owner, std::string_view key_title, engine::world::Panel& panel,
                          std::span<const std::size_t> top, float top_gap, WidgetDrawContext& context);

}  // namespace modui
