#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"
#include "engine/world/api/uniform_methods.h"

namespace engine::world {

base::Status register_actor_type(rune::Module& root) {
    auto type = register_actor_fields(root);
    register_actor_attach_methods(type);
    register_actor_morph_methods(type);
    TRY_VOID(root.status());
    const rune::TypeInfo actor = root_type_info("Actor");
    TRY_VOID(add_methods(root, actor, uniform_methods<Actor>("actor")));
    return {};
}

}  // namespace engine::world
