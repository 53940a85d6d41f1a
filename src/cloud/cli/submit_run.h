#pragma once
// The submit verb once it is signed in: the account's projects, then one mod folder, or with
// `--all` every mod folder of a mods folder in order, with a summary of what became of them.
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"

namespace cloud::cli {

// Fails with the single folder's error, or with "{} mod(s) failed to submit" after `--all`
// has reported each failure and printed its summary.
base::Status run_submit(const SubmitOptions& options, const api::CloudClient& client);

// The folders `--all` submits, in path order: each folder of `mods` and of its "@namespace"
// folders whose name is UTF-8, does not begin with ".", and that holds a link file, a
// "mod.rn" or a script named after it. Entries that cannot be read are passed over.
base::Result<std::vector<std::filesystem::path>> mod_candidates(const std::filesystem::path& mods);

}  // namespace cloud::cli
