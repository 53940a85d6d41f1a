#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"

namespace engine::world {

base::Status register_actor_type(rune::Module& root) {
    register_actor_fields(root);
    return {};
}

}  // namespace engine::world
