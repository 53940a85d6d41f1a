#pragma once
// The pieces that mod panels draw from the parts of the app above them: the editor's modal
// body and choice menu, and the assistant's model picker. The shell fills these slots at
// start-up; until it does, an empty slot draws nothing.
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace engine::world {
struct Panel;
}

namespace modui {

struct PanelPieces {
    // The modal panel's header, then `widgets` in a scroll area (editor::modal_body).
    std::function<void(const engine::world::Panel& panel, float width, float screen_height, bool& close,
                       const std::function<void()>& widgets)>
        modal_body;
    // The entries of a choice button's open menu (editor::choice_menu).
    std::function<void(std::span<const std::string> choices, std::string& current)> choice_menu;
    // The model picker widget, on the settings in `saves` (ai::settings::model_picker).
    std::function<void(const std::filesystem::path& saves)> model_picker;
};

void set_panel_pieces(PanelPieces pieces);
const PanelPieces& panel_pieces();

}  // namespace modui
