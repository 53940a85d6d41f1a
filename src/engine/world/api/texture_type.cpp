#include "engine/world/api/root_module.h"

namespace engine::world {

// The Texture type is not registered yet.
base::Status register_texture_type(rune::Module&) { return {}; }

}  // namespace engine::world
