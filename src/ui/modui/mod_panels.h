#pragma once
// The built-in mod panels as the frame UI calls them: docks, fill panels, floating panels,
// modals and the screen buttons. The floating panels are drawn (panel_windows.h); docks, fill
// pages, modals and screen buttons draw nothing yet, and no panel takes room from the game view.
#include <cstdint>
#include <optional>

#include "ui/modui/panel_windows.h"

namespace engine::world {
struct World;
}

namespace modui {

void draw_mod_dock(engine::world::World& world, const CodeHighlighter& highlight);
void draw_fill_panel(engine::world::World& world, const ViewRect& game_view, const ViewRect& view,
                     std::optional<std::uint64_t> layer, const CodeHighlighter& highlight);
void draw_mod_modal(engine::world::World& world, const CodeHighlighter& highlight);
void draw_screen_buttons(engine::world::World& world, const ViewRect& view);

// Whether a built-in panel is open and docked beside the game view.
bool docked_panel_open(const engine::world::World& world);

}  // namespace modui
