/*
 * Carries a game's locked dependencies in two steps: the first downloads and checks the packages
 * and holds them in memory, the second writes them into a folder's cache. Both read the lock out
 * of the package they are given, so the list from the first step passes the second only against a
 * lock with the same names.
 */
#include "cloud/dependency_artifacts.h"

#include <set>

#include "cloud/locked_download.h"
#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"
#include "protocol/package_limits.h"

namespace cloud {

base::Result<std::vector<DependencyArtifact>> fetch_package_dependencies(const api::CloudClient& client,
                                                                         const protocol::DownloadPackage& download) {
    const protocol::DependencyLock lock = TRY(protocol::read_package_lock(download.package));
    // The installer refuses such a lock anyway; saying so first keeps a hostile package from
    // sending one request per name.
    if (lock.packages.size() > protocol::limits::locked_packages)
        return base::fail("unsupported or oversized dependency lock");
    std::vector<DependencyArtifact> artifacts;
    artifacts.reserve(lock.packages.size());
    for (const auto& [name, locked] : lock.packages) {
        const protocol::DependencyFetchRequest through_download{
            .project = download.revision.project_id,
            .revision = download.revision.release.attribution.release_id,
            .package = name,
        };
        // The first failure leaves the function, so the caller gets the full list or an error, not
        // a partial list.
        protocol::DownloadPackage package = TRY(download_locked(client, through_download, name, locked));
        TRY_VOID(protocol::verify_locked_package(locked, name, package));
        artifacts.push_back({name, std::move(package)});
    }
    return artifacts;
}

base::Status verify_dependency_artifacts(const std::filesystem::path& folder, const protocol::DraftPackage& package,
                                         const std::vector<DependencyArtifact>& artifacts) {
    const protocol::DependencyLock lock = TRY(protocol::read_package_lock(package));
    if (artifacts.size() != lock.packages.size()) return base::fail("missing dependency artifacts; download the game again");
    // With the counts equal, no repeats and no unknown names, the two sets of names must match.
    // For a lock of A and B, the list A, A fails at the second A, and A, C fails at C.
    std::set<std::string> seen;
    for (const DependencyArtifact& artifact : artifacts) {
        if (!seen.insert(artifact.name).second) return base::fail("duplicate dependency artifact");
        const auto locked = lock.packages.find(artifact.name);
        if (locked == lock.packages.end()) return base::fail("unexpected dependency artifact");
        TRY_VOID(protocol::write_dependency_cache(folder, artifact.name, locked->second, artifact.package));
    }
    return {};
}

}  // namespace cloud
