#include "cloud/dependency_artifacts.h"

#include <set>
#include <string>

#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"

namespace cloud {

base::Status verify_dependency_artifacts(const std::filesystem::path& folder, const protocol::DraftPackage& package,
                                         const std::vector<protocol::DownloadPackage>& artifacts) {
    const protocol::DependencyLock lock = TRY(protocol::read_package_lock(package));
    if (artifacts.size() != lock.packages.size()) return base::fail("missing dependency artifacts; download the game again");
    std::set<std::string> seen;
    for (const protocol::DownloadPackage& artifact : artifacts) {
        const std::string& name = artifact.revision.release.attribution.mod_id;
        if (!seen.insert(name).second) return base::fail("duplicate dependency artifact");
        const auto locked = lock.packages.find(name);
        if (locked == lock.packages.end()) return base::fail("unexpected dependency artifact");
        TRY_VOID(protocol::write_dependency_cache(folder, name, locked->second, artifact));
    }
    return {};
}

}  // namespace cloud
