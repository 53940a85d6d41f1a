#pragma once
// The app menu's windows: its button over the game view, the menu ("app_menu") and the Mods
// page ("app_mods"). The account and social screens that share these windows come later; the
// menu's content is the shell's main menu.
#include <array>

#include "app/frame.h"

namespace editor {
class Editor;
}
namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
}

namespace cloud::ui {

struct MenuShellValues {
    bool& log_shown;
    bool& keyboard_shown;
    bool& full_screen_request;
    bool full_screen;
    bool touch_mode;
};

// The button in the view's top-right corner (view: min x, min y, max x, max y, GUI points).
void app_menu_button(app::AppMenuState& menu, const std::array<float, 4>& view);

// The menu while `menu.open`, the Mods page while `menu.mods_page_open`; a click outside
// either closes it.
void app_menu(app::AppMenuState& menu, engine::world::World& world, scripting::ModRunner& mods,
              editor::Editor& editor, MenuShellValues shell);

}  // namespace cloud::ui
