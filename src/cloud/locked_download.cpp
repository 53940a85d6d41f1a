/*
 * Downloads one locked dependency, trying the revision's own lock first and the exact version and
 * release second.
 */
#include "cloud/locked_download.h"

#include <fmt/format.h>

#include "cloud/endpoints/packages.h"

namespace cloud {

base::Result<protocol::DownloadPackage> download_locked(const api::CloudClient& client,
                                                        const std::optional<protocol::DependencyFetchRequest>& through,
                                                        std::string_view name, const protocol::LockedDependency& locked) {
    // The error of a failed fetch is dropped, so the caller sees only the outcome of the resolve
    // request.
    if (through)
        if (auto fetched = endpoints::post_dependencies_fetch(client, *through)) return fetched;
    // Version 1.2.0 becomes the requirement "=1.2.0".
    return endpoints::post_dependencies_resolve(client, {.package = std::string(name),
                                                         .requirement = fmt::format("={}", locked.version),
                                                         .release = locked.release});
}

}  // namespace cloud
