#include "engine/world/api/root_module.h"

#include <array>

namespace engine::world {

base::Result<rune::Module> register_root_module() {
    rune::Module root;
    TRY_VOID(add_functions(root, root_functions()));
    using Step = base::Status (*)(rune::Module&);
    constexpr std::array<Step, 12> kSteps{
        register_input,          register_timers,      register_camera,       register_ui_types,
        register_reply_type,     register_sound_type,  register_actor_type,   register_instances_type,
        register_mesh_type,      register_light_function, register_light_type, register_texture_type,
    };
    for (Step step : kSteps) TRY_VOID(step(root));
    return root;
}

}  // namespace engine::world
