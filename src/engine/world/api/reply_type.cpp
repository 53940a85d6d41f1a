#include "engine/world/api/root_module.h"

namespace engine::world {

// The assistant's Reply type is not registered yet.
base::Status register_reply_type(rune::Module&) { return {}; }

}  // namespace engine::world
