#include "cloud/publish/mod_sync_status.h"

#include <string>

#include "cloud/mod_link.h"
#include "cloud/publish/upload_package.h"
#include "cloud/publish/versions.h"

namespace cloud::publish {
namespace {

// "@studio/kart" -> "studio": every leading "@" dropped, up to the first "/".
std::string_view namespace_of_mod_id(std::string_view mod_id) {
    while (mod_id.starts_with('@')) mod_id.remove_prefix(1);
    return mod_id.substr(0, mod_id.find('/'));
}

}  // namespace

SyncStatus mod_sync_status(const LocalMod& mod, std::string_view server_url, const protocol::Project* project,
                           const FileChanges& changes, std::optional<std::string_view> local_version) {
    using Kind = SyncStatus::Kind;
    if (!project || !project->latest) return {};
    const protocol::ModAttribution& latest = project->latest->attribution;
    if (!changes.has_changes()) return {Kind::UpToDate, latest.version, {}};

    // A link to the same project on another server belongs to another copy: it counts as none.
    const auto link = read_mod_link(mod.folder);
    if (link && link->project == project->id && link->server == server_url) {
        if (link->revision == latest.release_id) return {Kind::LocalAhead, latest.version, {}};
        // The folder still builds to the package it was linked with: only the server moved on.
        if (local_package_hash(mod.folder, namespace_of_mod_id(latest.mod_id), *link))
            return {Kind::ServerNewer, latest.version, link->version};
        return {Kind::Diverged, latest.version, link->version};
    }
    if (local_version && compare_versions(latest.version, *local_version))
        return {Kind::ServerNewer, latest.version, std::string(*local_version)};
    return {Kind::LocalAhead, latest.version, {}};
}

}  // namespace cloud::publish
