#include "engine/world/api/root_module.h"

namespace engine::world {

// The Sound type is not registered yet.
base::Status register_sound_type(rune::Module&) { return {}; }

}  // namespace engine::world
