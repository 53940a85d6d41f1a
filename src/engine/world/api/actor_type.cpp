#include "engine/world/api/root_module.h"

namespace engine::world {

// The Actor type is not registered yet.
base::Status register_actor_type(rune::Module&) { return {}; }

}  // namespace engine::world
