#include "engine/world/api/root_module.h"

namespace engine::world {

// The mod screens' script types are not registered yet.
base::Status register_ui_types(rune::Module&) { return {}; }

}  // namespace engine::world
