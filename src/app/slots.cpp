/*
 * Plugs the cloud's cover source into the picture cache and the editor's and assistant's drawing
 * functions into the mod panels, once, during start-up.
 */
#include "app/slots.h"

#include "ai/model_picker.h"
#include "cloud/cover_source.h"
#include "editor/lent_pieces.h"
#include "ui/components/pictures.h"
#include "modui/panel_pieces.h"

namespace app {

void fill_slots() {
    ui::components::set_cover_source(cloud::cover_source());
    modui::set_panel_pieces({
        .modal_body = editor::modal_body,
        .choice_menu = editor::choice_menu,
        .model_picker = [](const std::filesystem::path& saves) { ai::settings::model_picker(saves); },
    });
}

}  // namespace app
