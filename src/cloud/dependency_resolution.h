#pragma once
// Turning a mod folder's declared dependencies into exact releases: resolved on the server
// (or found in the folder's dependency cache), recorded in its morvic.lock and cached in
// `.morvic-deps`; and the package an upload sends, built once its dependencies are locked.
// Runs on worker threads; the network is used.
#include <string>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/publish/local_mod.h"
#include "protocol/enums.h"
#include "protocol/package.h"

namespace cloud {

// A single-file mod or a folder without morvic.json succeeds at once and writes nothing.
// Otherwise every declared dependency and, breadth-first, each resolved package's own locked
// dependencies are resolved (the first resolution of a name wins; at most 64 names), each
// package is checked and cached, and the lock is replaced only when its bytes change. With
// `update` off an old lock entry that still meets its requirement is kept: from the cache,
// else the same release. A failure leaves morvic.lock as it was.
base::Status resolve_and_lock_dependencies(const publish::LocalMod& mod, const api::CloudClient& client, bool update);

// The package an upload of the mod sends, after its dependencies are locked (update off):
// the first failure's text of either step.
base::Result<protocol::DraftPackage> prepare_upload(const publish::LocalMod& mod, std::string name, std::string version,
                                                    std::vector<protocol::Scope> permissions,
                                                    const api::CloudClient& client);

}  // namespace cloud
