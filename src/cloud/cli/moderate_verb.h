#pragma once
// What `morvic moderate` does once it is signed in: list the queue's submissions and holds,
// place a hold, or lift one, printing the result on standard output.
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"
#include "protocol/enums.h"

namespace cloud::cli {

// How a hold's reason reads on the console, here and where a submitted release is held.
std::string_view hold_reason_label(protocol::HoldReason reason);

// The subcommand, its positionals and the hold kind are checked here, after the sign-in.
base::Status run_moderate(const api::CloudClient& client, const ModerateCommand& command);

}  // namespace cloud::cli
