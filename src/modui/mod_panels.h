#pragma once
// The built-in mod panels as the frame UI calls them besides floating windows
// (panel_windows.h): bars docked beside the game view, modals over a dimmed backdrop, full
// pages under the brand header, and every mod's corner buttons. Each call collects the
// callbacks its widgets fire and queues them for their mods in one step at its end.
#include <cstdint>
#include <optional>

#include "ui/gui/layers.h"
#include "modui/panel_windows.h"

namespace engine::world {
struct World;
}

namespace modui {

// What the window keeps beside the dock bars, along each axis: the room the game view and the
// editor's panel (when it shares that axis) have now, which the bars give way to down to their
// own least size, and their least room, which the bars give way to down to kLeastBar.
struct DockRoom {
    float width = 0, height = 0;
    float least_width = 0, least_height = 0;
};

// Docked panels as bars along the right of `region` (its bottom while it is narrower than 700
// points); the region keeps what they leave, and at least `keep` of it while the bars can shrink.
void draw_mod_dock(ui::gui::Box& region, engine::world::World& world, const CodeHighlighter& highlight,
                   const DockRoom& keep = {});

// Open modal panels, centred over a backdrop that closes the topmost one when clicked.
void draw_mod_modal(engine::world::World& world, const CodeHighlighter& highlight);

// Open fill panels as pages over the game view `game_view`, of which `view` is the safe part;
// `layer` is the editor's game window while the game shows in one.
void draw_fill_panel(engine::world::World& world, const ViewRect& game_view, const ViewRect& view,
                     std::optional<std::uint64_t> layer, const CodeHighlighter& highlight);

// Every mod's corner buttons in one row at the bottom right of `view`.
void draw_screen_buttons(engine::world::World& world, const ViewRect& view);

}  // namespace modui
