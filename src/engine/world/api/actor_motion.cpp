#include "engine/world/api/root_module.h"

namespace engine::world {

// The Actor's motion methods are not registered yet.
std::vector<NativeFn> actor_motion_methods() { return {}; }

}  // namespace engine::world
