/*
 * Installs the script type "Actor" on the root module: the fields come first, then each method
 * group is attached to the type they declared. The first step that fails ends the registration and
 * its error goes to the caller.
 */
#include "engine/world/api/actor_methods.h"
#include "engine/world/api/object_types.h"
#include "engine/world/api/root_module.h"
#include "engine/world/api/uniform_methods.h"

namespace engine::world::api {

// The type, its field setters, then its methods group by group in their registration order.
base::Status register_actor_type(rune::Module& root) {
    register_actor_fields(root);
    // The field registration's result is not returned but left in the module's status, so it is
    // checked here, before the type is looked up by name.
    TRY_VOID(root.status());
    const rune::TypeInfo actor = root_type_info("Actor");
    TRY_VOID(add_methods(root, actor, actor_clip_methods()));
    TRY_VOID(add_methods(root, actor, actor_placing_methods()));
    TRY_VOID(add_methods(root, actor, uniform_methods<Actor>("actor")));
    TRY_VOID(add_methods(root, actor, actor_morph_methods()));
    TRY_VOID(add_methods(root, actor, actor_bone_list_methods()));
    TRY_VOID(add_methods(root, actor, actor_layer_methods()));
    TRY_VOID(add_methods(root, actor, actor_bone_methods()));
    TRY_VOID(add_methods(root, actor, actor_attach_methods()));
    return {};
}

}  // namespace engine::world::api
