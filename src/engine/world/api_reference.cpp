#include "engine/world/api_reference.h"

#include "base/files.h"
#include "base/text.h"
#include "engine/world/reference_text.h"
#include "engine/world/script_access.h"

namespace engine::world {

std::filesystem::path mods_dir() {
    return with_world([](World& world) { return world.folders.mods; });
}

std::string api_reference() {
    // The guide ships with the built-in mods, so it is read where they are.
    const std::filesystem::path folder =
        with_world([](World& world) { return world.folders.builtin.value_or(world.folders.mods); });
    const base::Result<std::string> readme = base::read_file(folder / "README.md");
    if (!readme || !base::is_valid_utf8(*readme)) return {};
    return std::string(engine::world::reference_text(*readme));
}

}  // namespace engine::world
