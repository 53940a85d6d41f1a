#include "engine/world/api/root_module.h"

namespace engine::world {

// The camera's script type is not registered yet.
base::Status register_camera(rune::Module&) { return {}; }

}  // namespace engine::world
