#pragma once
// The dependency packages fetched with a download, checked against the lock inside the
// downloaded package and stored in the new mod folder's dependency cache.
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "protocol/package.h"
#include "protocol/revision.h"

namespace cloud {

// Each artifact is known by its release's mod id and must be exactly what the lock pins:
// "missing dependency artifacts; download the game again" when their number differs from the
// lock's, "duplicate dependency artifact", "unexpected dependency artifact", or the cache's
// own text. Artifacts written before a failure stay in the cache.
base::Status verify_dependency_artifacts(const std::filesystem::path& folder, const protocol::DraftPackage& package,
                                         const std::vector<protocol::DownloadPackage>& artifacts);

}  // namespace cloud
