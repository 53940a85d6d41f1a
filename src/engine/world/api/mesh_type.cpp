#include "engine/world/api/root_module.h"

namespace engine::world {

// The Mesh type is not registered yet.
base::Status register_mesh_type(rune::Module&) { return {}; }

}  // namespace engine::world
