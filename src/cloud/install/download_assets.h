#pragma once
// The second half of an install: the staging folder is filled with the package's files and
// its assets (each fetched and checked by SHA-256, or reused from the copy being replaced),
// the dependency cache and the link file, and then moved into place, the replaced copy
// waiting in a backup folder until the move has succeeded.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cloud/dependency_artifacts.h"
#include "protocol/revision.h"

namespace cloud::install {

// What install_package has decided by the time the staging folder exists.
struct StagedInstall {
    const protocol::DownloadPackage& download;  // validated; its revision fills the link
    std::filesystem::path staging;               // empty, in the mods folder
    std::optional<std::filesystem::path> target;  // the installed copy being updated
    const std::vector<DependencyArtifact>& artifacts;  // the package's dependencies
    std::string server;
    bool pinned = false;
    std::filesystem::path mods;
    std::filesystem::path install_folder;  // the target itself when it is replaced
};

// The installed entry script, or the first failure's text. Only the staging folder changes
// before the final move, and the caller removes it on failure. Files of the replaced copy
// that the new package does not hold go to the wastebasket (sys/trash.h), not away.
base::Result<std::filesystem::path> download_assets(const StagedInstall& staged);

}  // namespace cloud::install
