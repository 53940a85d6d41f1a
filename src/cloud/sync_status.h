#pragma once
// How a local mod stands against its copy on the server, as the sync-status scan finds it,
// and the words the editor and the publishing screens use for it.
#include <string>

namespace cloud {

struct ModSyncStatus {
    enum Kind { NotSubmitted, UpToDate, LocalAhead, ServerNewer, Diverged };
    Kind kind = NotSubmitted;
    std::string local;   // the local version (UpToDate and LocalAhead keep theirs here)
    std::string server;  // the server's version, for ServerNewer and Diverged
    bool operator==(const ModSyncStatus&) const = default;
};

std::string sync_status_text(const ModSyncStatus& status);

}  // namespace cloud
