#pragma once
// The built-in mod panels as the frame UI calls them: docks, fill panels, floating panels,
// modals and the screen buttons. Their drawing comes with the mod UI; until then they draw
// nothing and no panel takes room from the game view.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::world {
struct World;
}

namespace modui {

// Colours a code block of a panel's markdown by its language tag.
using CodeHighlighter = std::function<void(std::string_view language, std::string_view code)>;
using ViewRect = std::array<float, 4>;  // min x, min y, max x, max y in GUI points

void draw_mod_dock(engine::world::World& world, const CodeHighlighter& highlight);
void draw_fill_panel(engine::world::World& world, const ViewRect& game_view, const ViewRect& view,
                     std::optional<std::uint64_t> layer, const CodeHighlighter& highlight);
void draw_mod_panels(engine::world::World& world, const ViewRect& safe_area, const CodeHighlighter& highlight);
void draw_mod_modal(engine::world::World& world, const CodeHighlighter& highlight);
void draw_screen_buttons(engine::world::World& world, const ViewRect& view);

// Whether a built-in panel is open and docked beside the game view.
bool docked_panel_open(const engine::world::World& world);

}  // namespace modui
