#pragma once
// The dependency packages of a game being downloaded: fetched through the game's own revision
// as its lock pins them, and, once the game is installed, checked against that lock and
// stored in the new mod folder's dependency cache.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/package.h"
#include "protocol/revision.h"

namespace cloud {

// One downloaded dependency, known by the name the lock gives it.
struct DependencyArtifact {
    std::string name;  // "@namespace/name"
    protocol::DownloadPackage package;
    bool operator==(const DependencyArtifact&) const = default;
};

// Every package the download's lock names, in lock order, each fetched through the
// download's revision, else resolved to its locked release, and checked against its entry.
// A package without a lock has none; a failure gives the last request's text or the check's.
base::Result<std::vector<DependencyArtifact>> fetch_package_dependencies(const api::CloudClient& client,
                                                                         const protocol::DownloadPackage& download);

// The artifacts must be exactly what the package's lock pins: "missing dependency artifacts;
// download the game again" when their number differs from the lock's, "duplicate dependency
// artifact", "unexpected dependency artifact", or the cache's own text. Artifacts written
// before a failure stay in the cache.
base::Status verify_dependency_artifacts(const std::filesystem::path& folder, const protocol::DraftPackage& package,
                                         const std::vector<DependencyArtifact>& artifacts);

}  // namespace cloud
