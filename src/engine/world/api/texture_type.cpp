/*
 * Forwards registration of the texture script type to `register_texture` and returns its status.
 */
#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"

namespace engine::world::api {

base::Status register_texture_type(rune::Module& root) { return register_texture(root); }

}  // namespace engine::world::api
