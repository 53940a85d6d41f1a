#pragma once
// `morvic submit` for one mod folder: find its server project, compare its files with the
// latest revision, refuse to overwrite newer or diverged server work unless forced, check the
// version, run the mod's tests when asked, and upload a release that is shared, submitted for
// review or kept as a draft, approving it when a moderator asks. Progress goes to standard
// output; the error comes back as text.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"
#include "protocol/project.h"

namespace cloud::cli {

struct SubmitOutcome {
    bool skipped = false;  // nothing was done for the mod; else it was submitted (or, in a dry run, would be)
};

// `projects` are the account's; `namespaces` are given only under `--all` (empty when they
// could not be fetched), and `in_batch` is set there. What the server accepted before a
// failure stays: nothing is undone.
base::Result<SubmitOutcome> submit_mod(const SubmitOptions& options, const api::CloudClient& client,
                                       std::string_view server_url, std::span<const protocol::Project> projects,
                                       const std::optional<std::vector<std::string>>& namespaces,
                                       const std::filesystem::path& folder, bool in_batch);

}  // namespace cloud::cli
