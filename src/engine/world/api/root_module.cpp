/*
 * Builds the root module in a local object, function table first and then the type steps, and
 * hands it out only when all have succeeded.
 */
#include "engine/world/api/root_module.h"

#include <array>

namespace engine::world::api {

base::Result<rune::Module> register_root_module(RootStep ui_types) {
    rune::Module root;
    TRY_VOID(add_functions(root, root_functions()));
    // The size is written out: adding a step without raising it does not compile, while a size too
    // large leaves null pointers that the loop below would call.
    const std::array<RootStep, 12> steps{
        register_input,          register_timers,      register_camera,       ui_types,
        register_reply_type,     register_sound_type,  register_actor_type,   register_instances_type,
        register_mesh_type,      register_light_function, register_light_type, register_texture_type,
    };
    for (RootStep step : steps) TRY_VOID(step(root));
    return root;
}

}  // namespace engine::world::api
