#pragma once
// How the local mods stand against the server, rebuilt on the main thread when something asked
// for it and no job runs: which installed copies a newer release may safely replace, which mod
// folders miss locked dependencies, and a sync status per mod for the mods tree, the panel and
// the submit of every changed mod.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cloud/sync/package_hash_memo.h"
#include "protocol/link_file.h"
#include "protocol/project.h"
#include "protocol/release.h"

namespace cloud {
struct CloudState;
struct PendingDownload;
}

namespace cloud::sync {


// What one update check found for a server project.
enum class ProjectUpdateState : std::uint8_t {
    NotHere,         // neither the package's folder nor its single script exists
    NoUpdate,        // nothing to do, or the copy is not ours to update
    UpdateQueued,    // a newer release waits in the download queue
    ChangedLocally,  // a newer release exists, but the copy has edits
    Pinned,          // a newer release exists, but the copy is pinned
};

// What every update check of one scan shares.
struct UpdateCheckContext {
    const std::filesystem::path& mods;
    std::span<const std::filesystem::path> unsaved;  // files open with unsaved text
    std::string_view server;                         // normalised; empty when it does not normalise
    PackageHashMemo& hashes;
};

// Whether the release should replace the local copy of its package; a replacement is queued.
ProjectUpdateState check_project_update(const UpdateCheckContext& context, std::deque<PendingDownload>& queue,
                                        const std::string& project_id, const protocol::ModRelease& release);

// The linked project on this server (`server` normalised), else the user's project that pairs
// with the mod by name: its short name lowered, not one the user only tests, whose latest
// release is the mod's package or, without a release, the user's own. Needs an account.
const protocol::Project* mod_project(const CloudState& state, std::string_view name,
                                     const std::optional<protocol::Installed>& link, std::string_view server);

// Refills the state's update states, download queue, dependency queue and sync statuses from
// the mods folder and the cached lists. Statuses only while somebody is signed in.
void scan_sync_status(CloudState& state, const std::filesystem::path& mods,
                      std::span<const std::filesystem::path> unsaved);

}  // namespace cloud::sync
