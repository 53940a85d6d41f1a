#include "engine/world/api/root_module.h"
#include "ui/modui/ui_script.h"

namespace engine::world {

// The Panel and Widget types and the Panel methods join this step, before and after these.
base::Status register_ui_types(rune::Module& root) { return modui::register_element_methods(root); }

}  // namespace engine::world
