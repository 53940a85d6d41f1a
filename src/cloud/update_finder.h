#pragma once
// The update-now request of the app screens: the newest release of an installed copy's
// project, looked up in the lists of the last refresh, goes onto the update queue that the
// sync scan starts. Main thread; nothing here waits for the network.
#include <filesystem>

#include "base/result.h"
#include "cloud/cloud_state.h"

namespace cloud {

// Queues the account project's latest release, else the first public release of the
// project, even when the copy holds it already. Fails with "That copy didn't come from the
// server", "No newer version on the account" or "Version {} requires Morvic {} (this app is
// {})", and then queues nothing.
base::Status find_newer_version(CloudState& state, const std::filesystem::path& copy);

}  // namespace cloud
