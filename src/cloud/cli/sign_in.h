#pragma once
// Which server a command-line verb talks to, and with which bearer token. Neither writes
// anything: a sign-in with a user name and password lasts for this run only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cloud::cli {

// `--server`, else MORVIC_SERVER_URL, else the server of cloud.json in `saves`, else the
// default, normalised. A refused `--server` or MORVIC_SERVER_URL ends the verb; any problem
// with cloud.json passes silently to the default.
base::Result<std::string> server_url(const std::optional<std::string>& server, const std::filesystem::path& saves);

// MORVIC_TOKEN, else a sign-in with MORVIC_USERNAME and MORVIC_PASSWORD, else the desktop
// app's saved session for `server_url`. A verb that acts for a person (`human`) never takes
// a namespace publish token: it falls to the saved session instead.
base::Result<std::string> sign_in(std::string_view server_url, bool human);

}  // namespace cloud::cli
