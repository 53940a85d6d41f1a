#include "cloud/sync_status.h"

#include <fmt/format.h>

namespace cloud {

std::string sync_status_text(const ModSyncStatus& status) {
    switch (status.kind) {
        case ModSyncStatus::NotSubmitted: return "Not submitted yet";
        case ModSyncStatus::UpToDate: return fmt::format("Up to date ({})", status.local);
        case ModSyncStatus::LocalAhead: return fmt::format("Local changes ahead of {}", status.local);
        case ModSyncStatus::ServerNewer:
            return fmt::format("Server {} is newer than local {}", status.server, status.local);
        case ModSyncStatus::Diverged:
            return fmt::format("Diverged: local edited on {}, server is at {}", status.local, status.server);
    }
    return {};
}

}  // namespace cloud
