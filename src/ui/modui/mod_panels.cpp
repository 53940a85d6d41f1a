#include "ui/modui/mod_panels.h"

namespace modui {

void draw_mod_dock(engine::world::World&, const CodeHighlighter&) {}
void draw_fill_panel(engine::world::World&, const ViewRect&, const ViewRect&, std::optional<std::uint64_t>,
                     const CodeHighlighter&) {}
void draw_mod_modal(engine::world::World&, const CodeHighlighter&) {}
void draw_screen_buttons(engine::world::World&, const ViewRect&) {}

// No dock is drawn yet, so none can be open beside the game.
bool docked_panel_open(const engine::world::World&) { return false; }

}  // namespace modui
