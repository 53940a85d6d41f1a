#pragma once
// The app menu's windows: its button over the game view, the menu ("app_menu") and the Mods
// page ("app_mods"), both modal. The menu's content is the shell's main menu.
#include <array>
#include <string>
#include <string_view>

#include "app/frame.h"
#include "sys/rect.h"

namespace editor {
class Editor;
}
namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
}

namespace app {

struct MenuShellValues {
    bool& log_shown;
    bool& keyboard_shown;
    bool& full_screen_request;
    bool full_screen;
    bool touch_mode;
};

inline constexpr float kMenuButtonWidth = 44, kMenuButtonHeight = 40;

// Where the button's top-left corner goes for a view (min x, min y, max x, max y, GUI points):
// 12 points in from its top-right corner, or only 4 below a view that starts below the
// window's top edge.
std::array<float, 2> menu_button_origin(const sys::Rect& view);
// The painted button at (x, y); a click opens the menu.
void menu_button(float x, float y, bool& menu_open);
// The button while the menu is closed and the view has a width.
void app_menu_button(app::AppMenuState& menu, const sys::Rect& view);

// True on the one frame the menu opened; remembers the menu's state for the next frame.
bool menu_just_opened(app::AppMenuState& menu);
// The name the Mods page shows: what follows the running experience's last "/".
std::string mods_page_name(std::string_view experience);

// The menu while `menu.open`, the Mods page while `menu.mods_page_open`; each closes by its
// content, a click on the backdrop or Escape.
void app_menu(app::AppMenuState& menu, engine::world::World& world, scripting::ModRunner& mods,
              editor::Editor& editor, MenuShellValues shell);

}  // namespace app
