/*
 * Turns a sync status into the sentence shown to users, filling in versions only for the kinds
 * that carry them.
 */
#include "cloud/sync_status.h"

#include <fmt/format.h>

namespace cloud {

std::string sync_status_text(const SyncStatus& status) {
    using Kind = SyncStatus::Kind;
    switch (status.kind) {
        case Kind::NotSubmitted: return "Not submitted yet";
        case Kind::UpToDate: return fmt::format("Up to date ({})", status.server);
        case Kind::LocalAhead: return fmt::format("Local changes ahead of {}", status.server);
        case Kind::ServerNewer: return fmt::format("Server {} is newer than local {}", status.server, status.local);
        case Kind::Diverged:
            return fmt::format("Diverged: local edited on {}, server is at {}", status.local, status.server);
    }
    // Reached only if kind holds a value outside the enumerators; the text is then empty.
    return {};
}

}  // namespace cloud
