/*
 * Settles a mod's dependencies into exact releases by working through a first-in, first-out queue,
 * then writes them as the folder's lock. The mod's manifest fills the queue; each package taken
 * from it is obtained, checked and cached, and then adds its own locked dependencies at the end,
 * so the mod's direct dependencies are settled before those of its packages. The lock is replaced
 * only once the queue is empty, while packages cached before a failure stay. Preparing an upload
 * runs the same resolution before the package is built.
 */
#include "cloud/dependency_resolution.h"

#include <fmt/format.h>

#include <deque>
#include <map>
#include <optional>
#include <system_error>

#include "base/files.h"
#include "base/uuid.h"
#include "cloud/dependency_manifest.h"
#include "cloud/endpoints/packages.h"
#include "cloud/lock_file.h"
#include "cloud/publish/upload_package.h"
#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"
#include "protocol/package_limits.h"
#include "protocol/requests.h"

namespace cloud {
namespace fs = std::filesystem;
namespace {

// One name waiting to be resolved.
struct PendingDependency {
    std::string name;
    std::string requirement;
    std::optional<protocol::LockedDependency> kept;  // an old lock entry that may be reused
    // The parent revision whose lock pinned it: exactly the body of POST /dependencies/fetch.
    std::optional<protocol::DependencyFetchRequest> via;
};

protocol::LockedDependency lock_entry_of(const protocol::DownloadPackage& download) {
    const protocol::ModAttribution& attribution = download.revision.release.attribution;
    return {.version = attribution.version,
            .project = download.revision.project_id,
            .release = attribution.release_id,
            .hash = attribution.content_hash};
}

bool has_metadata(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// The old lock the resolution may keep entries of: empty with `update` on or without a lock.
base::Result<protocol::DependencyLock> previous_lock(const fs::path& folder, bool update) {
    // With an empty old lock the mod's direct dependencies are queued without `kept`, so obtain
    // asks for them without naming a release.
    if (update) return protocol::DependencyLock{};
    const auto bytes = read_lock_bytes(folder);
    // An empty optional means there is no lock file, which is fine; a failed read held inside it
    // ends the resolution instead of passing for a missing lock.
    if (!bytes) return protocol::DependencyLock{};
    if (!*bytes) return base::fail(bytes->error());
    return parse_lock_file(**bytes);
}

// A kept entry comes from the cache, else from its release (and any release after that); an
// entry pinned by a parent comes through that parent's revision.
base::Result<protocol::DownloadPackage> obtain(const fs::path& folder, const api::CloudClient& client,
                                               const PendingDependency& item) {
    if (item.kept)
        if (auto cached = protocol::read_dependency_cache(folder, item.name, *item.kept)) return std::move(*cached);
    // Returned as it is, failure included: an entry pinned by a parent does not fall back to
    // another release.
    if (item.via) return endpoints::post_dependencies_fetch(client, *item.via);
    if (item.kept)
        if (auto same = endpoints::post_dependencies_resolve(client, {item.name, item.requirement, item.kept->release})) return same;
    // No release is named here, so another one may come back; resolve_all still holds it to the
    // requirement.
    return endpoints::post_dependencies_resolve(client, {item.name, item.requirement, std::nullopt});
}

// The package's own locked dependencies, queued behind everything already waiting.
base::Status queue_own_dependencies(std::deque<PendingDependency>& queue, const protocol::DraftPackage& package,
                                    const protocol::LockedDependency& parent) {
    const protocol::DependencyManifest manifest = TRY(protocol::read_package_manifest(package));
    const protocol::DependencyLock lock = TRY(protocol::read_package_lock(package));
    for (const auto& [name, locked] : lock.packages) {
        // The lock may name packages that the manifest does not declare. Such a name gets an exact
        // requirement, so an entry locked at 1.4.2 is queued as "=1.4.2", while a declared name
        // keeps its own requirement and can accept another release already settled for it.
        const auto declared = manifest.dependencies.find(name);
        queue.push_back({
            .name = name,
            .requirement = declared != manifest.dependencies.end() ? declared->second : fmt::format("={}", locked.version),
            .kept = locked,
            .via = protocol::DependencyFetchRequest{.project = parent.project, .revision = parent.release, .package = name},
        });
    }
    return {};
}

base::Result<std::map<std::string, protocol::LockedDependency>> resolve_all(const fs::path& folder,
                                                                          const api::CloudClient& client,
                                                                          std::deque<PendingDependency> queue) {
    std::map<std::string, protocol::LockedDependency> resolved;
    while (!queue.empty()) {
        const PendingDependency item = std::move(queue.front());
        queue.pop_front();
        // A name is settled once. If it was settled at 1.2.0, a later "=1.2.0" is skipped and
        // "=1.3.0" ends in the conflict error. This also ends cycles, because a settled package
        // does not queue its dependencies again.
        if (const auto known = resolved.find(item.name); known != resolved.end()) {
            if (known->second.satisfies(item.requirement)) continue;
            return base::fail(fmt::format(
                "conflicting versions of {}; align dependency requirements before publishing", item.name));
        }
        // Tested before obtain, so a new name beyond the limit fails without another request.
        if (resolved.size() >= protocol::limits::locked_packages) return base::fail("too many dependencies");
        const protocol::DownloadPackage package = TRY(obtain(folder, client, item));
        // Built from the package that arrived and not from `kept`, since obtain may have returned
        // a different release.
        const protocol::LockedDependency entry = lock_entry_of(package);
        TRY_VOID(protocol::verify_locked_package(entry, item.name, package));
        if (!entry.satisfies(item.requirement))
            return base::fail(fmt::format("resolved version of {} does not match the requested lock", item.name));
        // Comes before the lock is written, so every package a new lock names has been through the
        // cache write.
        TRY_VOID(protocol::write_dependency_cache(folder, item.name, entry, package));
        TRY_VOID(queue_own_dependencies(queue, package.package, entry));
        resolved.emplace(item.name, entry);
    }
    return resolved;
}

// Readers of the lock see the old file or the new one, never a part.
base::Status replace_lock(const fs::path& folder, std::string_view bytes) {
    const fs::path file = folder / kLockFileName;
    // An old lock that is missing or cannot be read is replaced, just like one with other bytes.
    if (const auto old = read_lock_bytes(folder); old && *old && **old == bytes) return {};
    // The temporary file sits in the same folder so that the rename stays within one file system,
    // and the random name keeps two runs from colliding.
    const fs::path temporary = folder / fmt::format(".lock-{}.tmp", base::random_uuid_v4());
    TRY_VOID(base::write_file_new(temporary, bytes));
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) return base::fail(error.message());
    return {};
}

}  // namespace

base::Status resolve_and_lock_dependencies(const publish::LocalMod& mod, const api::CloudClient& client, bool update) {
    if (!mod.is_folder || !has_metadata(mod.folder / "morvic.json")) return {};
    const protocol::DependencyManifest manifest = TRY(read_dependency_manifest(mod.folder));
    const protocol::DependencyLock old = TRY(previous_lock(mod.folder, update));

    std::deque<PendingDependency> queue;
    for (const auto& [name, requirement] : manifest.dependencies) {
        std::optional<protocol::LockedDependency> kept;
        // An old entry is kept only while it meets the current requirement: when "=1.2.0" becomes
        // "=1.3.0" in the manifest, the 1.2.0 entry is dropped and the name is resolved afresh.
        if (const auto entry = old.packages.find(name); entry != old.packages.end() && entry->second.satisfies(requirement))
            kept = entry->second;
        queue.push_back({.name = name, .requirement = requirement, .kept = std::move(kept), .via = std::nullopt});
    }
    // A failure in resolve_all returns from this line, before replace_lock can touch the old file.
    protocol::DependencyLock lock{.version = 1, .packages = TRY(resolve_all(mod.folder, client, std::move(queue)))};
    return replace_lock(mod.folder, protocol::write_lock(lock));
}

base::Result<protocol::DraftPackage> prepare_upload(const publish::LocalMod& mod, std::string name, std::string version,
                                                    std::vector<protocol::Scope> permissions,
                                                    const api::CloudClient& client) {
    // A mod with nothing to resolve passes straight through, so single-file mods take this path
    // too.
    TRY_VOID(resolve_and_lock_dependencies(mod, client, false));
    return publish::build_upload_package(mod, std::move(name), std::move(version), std::move(permissions));
}

}  // namespace cloud
