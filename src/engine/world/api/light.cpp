#include "engine/world/api/root_module.h"

namespace engine::world {

// The root function `light` and the Light type are not registered yet.
base::Status register_light_function(rune::Module&) { return {}; }
base::Status register_light_type(rune::Module&) { return {}; }

}  // namespace engine::world
