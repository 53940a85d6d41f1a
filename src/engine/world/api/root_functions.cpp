#include "engine/world/api/input.h"
#include "engine/world/api/root_module.h"

namespace engine::world {

std::vector<NativeFn> root_functions() {
    return {
        native("held", {"key"}, {" True while the key is down."}, held),
        native("pressed", {"key"}, {" True only on the frame the key went down."}, pressed),
    };
}

}  // namespace engine::world
