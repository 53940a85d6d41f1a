#pragma once
// Downloading one locked dependency that is not cached: as a known revision's lock pins it,
// else by its exact locked version and release.
#include <optional>
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/dependencies.h"
#include "protocol/requests.h"
#include "protocol/revision.h"

namespace cloud {

// POST "/dependencies/fetch" with `through` when given; when that fails or there is none,
// POST "/dependencies/resolve" for "={version}" of the entry and its release, whose text is
// the failure. The answer is not checked here.
base::Result<protocol::DownloadPackage> download_locked(const api::CloudClient& client,
                                                        const std::optional<protocol::DependencyFetchRequest>& through,
                                                        std::string_view name, const protocol::LockedDependency& locked);

}  // namespace cloud
