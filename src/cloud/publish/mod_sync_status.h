#pragma once
// How one local mod stands against its server project, judged from a fresh comparison of its
// files with the latest revision and from the mod folder's link file.
#include <optional>
#include <string_view>

#include "cloud/publish/file_changes.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync_status.h"
#include "protocol/project.h"

namespace cloud::publish {

// `server_url` is normalised; `local_version` is the mod's own version when it has one. Only
// the link file, and through it the mod folder, are read.
SyncStatus mod_sync_status(const LocalMod& mod, std::string_view server_url, const protocol::Project* project,
                           const FileChanges& changes, std::optional<std::string_view> local_version);

}  // namespace cloud::publish
