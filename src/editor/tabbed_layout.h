#pragma once
// The editor's tabbed layout for small screens: one view at a time (Files, Code, Game or a
// docked mod panel) under the bar of views. While files are open the Code view is split: the
// bar lies over the top of the code, `game_strip` high, and slides away as the code scrolls
// down, so the code gets the whole height back.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"

namespace editor {

// A docked mod panel as the bar of views offers it.
struct ModPanelTab {
    std::string title;
    std::size_t position = 0;  // in the World's panels
    bool open = false;
};
std::vector<ModPanelTab> docked_mod_panels(const engine::world::World& world);

// One tab of the bar of views; true when clicked.
bool view_tab(std::string_view label, bool selected);
// The bar's row of views with its right-hand row, then the status line.
void view_switch(Editor& editor, const std::vector<ModPanelTab>& panels, engine::world::World& world);
// The bar of views across `area` from `top`, `height` high; returns its lower edge.
float view_bar(const sys::Rect& area, float top, float height, Editor& editor,
               const std::vector<ModPanelTab>& panels, engine::world::World& world);

void tabbed_layout(Editor& editor, const sys::Rect& area, scripting::ModRunner& runner,
                   engine::world::World& world);

}  // namespace editor
