#pragma once
// The app's own menu (a column of large buttons) and the Mods page. Neither acts on the
// system itself: each item sets a flag or a request slot that its owner acts on later; only
// the page's button that shows the mods folder in the file browser opens it at once.
#include <optional>
#include <string>
#include <string_view>

namespace editor {
class Editor;
}
namespace engine::world {
struct World;
}
namespace scripting {
class ModRunner;
}

namespace ui::gui {
class GuiContext;
}

namespace app {

struct MainMenuInputs {
    bool& focus_first;  // the first item drawn takes keyboard focus, then this clears
    bool at_home;
    std::optional<std::string>& experience_request;
    bool& close;
    editor::Editor& editor;
    bool& log_shown;
    bool& keyboard_shown;
    bool keyboard_available;
    bool full_screen;
    bool& full_screen_request;
    bool& mods_page_open;
    bool& quit_requested;
};

enum class ItemState { None, Off, On };

// Column widths for a screen of that width (GUI points).
float main_menu_width(float screen_width);
float mods_page_width(float screen_width);

// One item filling the column, 38 points high; true when clicked or activated.
bool menu_item(bool& focus_first, const std::string& text, ItemState state);

// Draws into the current window, whose screen is `gui`'s.
void main_menu(ui::gui::GuiContext& gui, MainMenuInputs in);

struct ModsPageInputs {
    float screen_width;
    float screen_height;
    bool& done;
    std::string experience;  // the short name: after the last "/"
    scripting::ModRunner& mods;
    engine::world::World& world;
};

// The explanation under the title; workspace mode is on while MORVIC_WORKSPACE_MODE exists.
std::string mods_page_explanation(bool workspace_mode, const std::string& experience);

// Where the mods are, under the explanation.
std::string mods_folder_line(std::string_view folder);

void mods_page(ModsPageInputs in);

}  // namespace app
