/*
 * Builds, reads and writes the record that ties a local mod copy to its release. installed_from
 * fills the record, write_link_file stores it at the path link_file_path gives, and set_pinned
 * reads it back, changes one flag and writes it again.
 */
#include "protocol/link_file.h"

#include <fmt/format.h>

#include "base/files.h"

namespace protocol {

std::filesystem::path link_file_path(const std::filesystem::path& mod, bool is_folder) {
    if (is_folder) return mod / link_file_name;
    // The extension stays in the name, so `tool.js` gets `.tool.js.morvic-cloud.json` and scripts
    // differing only in extension do not share a link.
    return mod.parent_path() / fmt::format(".{}{}", base::path_to_utf8(mod.filename()), link_file_name);
}

Installed installed_from(const DraftRevision& revision, const DraftPackage& package, std::string server, bool pinned) {
    const ModRelease& release = revision.release;
    // Designated initializers must follow the declaration order of Installed, so a new field goes
    // in the same place in both.
    return {
        .visibility = release.visibility,
        .entry = package.entry,
        .hash = release.attribution.content_hash,
        .project = revision.project_id,
        .revision = release.attribution.release_id,
        .name = package.name,
        .version = package.version,
        .permissions = package.permissions,
        .server = std::move(server),
        .pinned = pinned,
        .publisher = release.publisher.id,
        .license = release.license,
        .client_version = release.client_version ? release.client_version : package.client_version,
    };
}

base::Result<Installed> read_link_file(const std::filesystem::path& path) {
    const auto bytes = base::read_file_not_followed(path);
    if (!bytes) return base::fail(fmt::format("Could not read {}", base::path_to_utf8(path)));
    return from_json<Installed>(*bytes);
}

base::Status write_link_file(const std::filesystem::path& path, const Installed& installed) {
    std::error_code ec;
    // symlink_status looks at the link itself, not its target. A missing file is no symlink, so a
    // first write goes ahead.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return base::fail(std::string(symlinked_link_file));
    return base::write_file_atomic(path, to_json(installed));
}

base::Status set_pinned(const std::filesystem::path& folder, bool pinned) {
    const auto path = link_file_path(folder, true);
    auto installed = read_link_file(path);
    if (!installed) return base::fail("That copy didn't come from the server");
    installed->pinned = pinned;
    return write_link_file(path, *installed);
}

}  // namespace protocol
