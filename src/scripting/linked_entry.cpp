/*
 * Finds a mod's entry script through its link file, giving nothing at the first step that fails.
 */
#include "scripting/linked_entry.h"

#include "protocol/names.h"

namespace scripting {

std::optional<std::filesystem::path> linked_entry_file(const std::filesystem::path& folder) {
    const base::Result<protocol::Installed> link = protocol::read_link_file(folder / protocol::link_file_name);
    if (!link) return std::nullopt;
    return linked_entry_file(folder, *link);
}

std::optional<std::filesystem::path> linked_entry_file(const std::filesystem::path& folder,
                                                       const protocol::Installed& link) {
    // Checked before the join, because an absolute entry would replace the folder in the joined
    // path.
    if (link.entry.empty() || !protocol::is_safe_package_path(link.entry)) return std::nullopt;
    std::filesystem::path file = folder / link.entry;
    // With an error code, a failed lookup counts as no file instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace scripting
