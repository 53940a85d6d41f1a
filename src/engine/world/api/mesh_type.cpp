/*
 * Registers the script's Mesh type by forwarding to `register_mesh`, whose status it returns
 * unchanged.
 */
#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"

namespace engine::world::api {

base::Status register_mesh_type(rune::Module& root) { return register_mesh(root); }

}  // namespace engine::world::api
