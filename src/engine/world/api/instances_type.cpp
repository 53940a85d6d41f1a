#include "engine/world/api/root_module.h"

namespace engine::world {

// The Instances type is not registered yet.
base::Status register_instances_type(rune::Module&) { return {}; }

}  // namespace engine::world
