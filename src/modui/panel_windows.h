#pragma once
// Tool panels of built-in mods drawn as floating windows over the game view, or in a region
// the editor gives them: a bar of top widgets, a bar of pinned widgets at the bottom, and a
// scrolling middle in which widgets are laid out in rows. Fired callbacks are collected during
// a call and queued for their mods in one step at its end.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rune/value.h"
#include "sys/rect.h"
#include "modui/render.h"

namespace engine::world {
struct World;
struct Panel;
}  // namespace engine::world

namespace modui {

using ViewRect = sys::Rect;

// Appends one drawing call's fired callbacks to the World's queue, in order.
void queue_callbacks(engine::world::World& world, std::vector<engine::world::QueuedCallback>& callbacks);

// Paints `paint` for the panel `title` of mod `owner` with the toolkit's memory held to what
// the mod's budget has left (ui::components::paint_for_mod): a painting that stops draws nothing,
// drops the callbacks it fired from `callbacks` and fails the mod with the reason, unloading it
// at the next update; the other panels and the app go on.
void paint_panel(engine::world::World& world, std::uint64_t owner, std::string_view title,
                 std::vector<engine::world::QueuedCallback>& callbacks, const std::function<void()>& paint);

// Every open panel that is neither docked, a fill page nor modal, as a window kept inside
// `area` (the window's safe area).
void draw_mod_panels(engine::world::World& world, const ViewRect& area, const CodeHighlighter& highlight);

// The body of the first panel made with `title` (any mod's), in the current GUI region; it is
// marked open.
void draw_panel_by_title(engine::world::World& world, std::string_view title, const CodeHighlighter& highlight);

// One panel's top bar, bottom bar and scrolling middle in the current region; takes its focus
// request out.
void draw_panel_bars(std::uint64_t owner, std::string_view key_title, engine::world::Panel& panel,
                     WidgetDrawContext& context);

// The pinned widgets at `bottom` of a fill page's bar, in groups as a panel's bottom bar has
// them but in list order, nothing packed against the right edge.
void draw_pinned_widgets(std::uint64_t owner, std::span<const std::size_t> bottom, std::span<const rune::Value> widgets,
                         std::optional<std::size_t> focus, WidgetDrawContext& context);

// The visible widgets of `widgets` but the excluded positions, grouped into rows.
void draw_widgets(std::uint64_t owner, std::span<const rune::Value> widgets, std::span<const std::size_t> excluded,
                  std::optional<std::size_t> focus, WidgetDrawContext& context);

}  // namespace modui
