/*
 * Reads a mod folder's link file and passes on only its version, project and pinned fields,
 * turning any read error into an empty result.
 */
#include "scripting/mod_link_info.h"

#include "protocol/link_file.h"

namespace scripting {

std::optional<engine::world::ModLinkInfo> read_mod_link_info(const std::filesystem::path& mod_folder) {
    const auto installed = protocol::read_link_file(protocol::link_file_path(mod_folder, true));
    if (!installed) return std::nullopt;
    return engine::world::ModLinkInfo{
        .version = installed->version, .project = installed->project, .pinned = installed->pinned};
}

}  // namespace scripting
