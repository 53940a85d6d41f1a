/*
 * Builds the background jobs that lock or install a mod's dependencies, and starts queued installs
 * one at a time. An install works through the folder's lock entry by entry and falls back to a
 * full resolution when a download fails. The jobs return their outcome as an event.
 */
#include "cloud/dependency_jobs.h"

#include <fmt/format.h>

#include <optional>

#include "base/files.h"
#include "cloud/dependency_resolution.h"
#include "cloud/local_dependencies.h"
#include "cloud/lock_file.h"
#include "cloud/locked_download.h"
#include "cloud/mod_link.h"
#include "protocol/dependency_cache.h"

namespace cloud {
namespace fs = std::filesystem;
namespace {

// The folder as the sync scan names it: "@namespace/name" inside a namespace folder.
publish::LocalMod folder_mod(const fs::path& folder) {
    // Takes "mods/@ann/tools" to the name "@ann/tools" and "mods/tools" to "tools". The path must
    // not end in a separator, or filename() would be empty.
    const std::string name = base::path_to_utf8(folder.filename());
    const std::string parent = base::path_to_utf8(folder.parent_path().filename());
    return {.name = parent.starts_with('@') ? fmt::format("{}/{}", parent, name) : name,
            .folder = folder,
            .entry = folder / "mod.rn",
            .is_folder = true};
}

base::Status download_missing(const fs::path& folder, const api::CloudClient& client) {
    (void)install_dependencies(folder);  // a lock it cannot read is reported just below
    const std::optional<protocol::DependencyLock> lock = TRY(read_lock_file(folder));
    // Without a lock file nothing is pinned, so there is nothing to download and the job succeeds.
    if (!lock) return {};
    const std::optional<protocol::Installed> link = read_mod_link(folder);
    for (const auto& [name, locked] : lock->packages) {
        // Entries already cached cost no request, so running the job again after a failure asks
        // only for what is still absent.
        if (protocol::has_dependency_cache(folder, name, locked)) continue;
        std::optional<protocol::DependencyFetchRequest> through;
        if (link) through = protocol::DependencyFetchRequest{link->project, link->revision, name};
        const auto download = download_locked(client, through, name, locked);
        // The lock itself may be what is out of date: the whole mod is resolved again.
        if (!download) return resolve_and_lock_dependencies(folder_mod(folder), client, false);
        TRY_VOID(protocol::write_dependency_cache(folder, name, locked, *download));
    }
    return {};
}

}  // namespace

CloudJob job_lock_dependencies(publish::LocalMod mod, bool update) {
    // The job owns its copy of the mod, because it runs after this function has returned.
    return [mod = std::move(mod), update](api::CloudClient client) -> CloudEvent {
        if (auto locked = resolve_and_lock_dependencies(mod, client, update); !locked)
            return CloudEvent::Failed{std::move(locked.error())};
        return CloudEvent::DependenciesLocked{mod.entry};
    };
}

CloudJob job_install_dependencies(fs::path mod_folder) {
    return [folder = std::move(mod_folder)](api::CloudClient client) -> CloudEvent {
        if (auto installed = download_missing(folder, client); !installed)
            return CloudEvent::Failed{std::move(installed.error())};
        return CloudEvent::DependenciesLocked{folder / "mod.rn"};
    };
}

void CloudState::start_dependency_install() {
    // One job at a time: while one is held the folders stay queued, and each call starts at most
    // one.
    if (job || pending_dependency_jobs.empty()) return;
    fs::path folder = std::move(pending_dependency_jobs.front());
    pending_dependency_jobs.pop_front();
    // Must come before the next line, which moves `folder` into the job.
    sync_started.insert(folder);
    start_background_job(job_install_dependencies(std::move(folder)));
}

}  // namespace cloud
