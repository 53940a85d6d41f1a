#include "engine/world/api/root_module.h"
#include "engine/world/api/object_types.h"

namespace engine::world {

base::Status register_instances_type(rune::Module& root) { return register_instances_fields(root); }

}  // namespace engine::world
