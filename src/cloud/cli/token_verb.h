#pragma once
// What `morvic token` does once it is signed in: create, list or revoke a namespace publish
// token, printing the result on standard output.
#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"

namespace cloud::cli {

// The positionals are checked here, after the sign-in. A created token's text is printed in
// its one line and goes nowhere else.
base::Status run_token(const api::CloudClient& client, const TokenCommand& command);

}  // namespace cloud::cli
