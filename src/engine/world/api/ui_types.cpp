/*
 * Forwards registration of the UI script types to `modui`.
 */
#include "engine/world/api/root_module.h"
#include "ui/modui/ui_script.h"

namespace engine::world {

base::Status register_ui_types(rune::Module& root) { return modui::register_ui_types(root); }

}  // namespace engine::world
