#pragma once
// Where a local mod stands against its server project, in the words users see, and the
// records the sync-status panel hands the editor's views for each mod.
#include <string>

namespace cloud {

struct SyncStatus {
    enum class Kind { NotSubmitted, UpToDate, LocalAhead, ServerNewer, Diverged };
    Kind kind = Kind::NotSubmitted;
    std::string server;  // the server's version (all but NotSubmitted)
    std::string local;   // the local version (ServerNewer and Diverged)
    bool operator==(const SyncStatus&) const = default;
};

// "Not submitted yet", "Up to date (1.2.0)", "Local changes ahead of 1.2.0", ...
std::string sync_status_text(const SyncStatus& status);

// A mod whose sync state is other than up to date.
struct ChangedMod {
    std::string name;
    SyncStatus status;
};

}  // namespace cloud
