#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"

namespace engine::world {

base::Status register_actor_type(rune::Module& root) {
    auto type = register_actor_fields(root);
    register_actor_attach_methods(type);
    register_actor_morph_methods(type);
    return root.status();
}

}  // namespace engine::world
