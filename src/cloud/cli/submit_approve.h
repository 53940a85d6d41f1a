#pragma once
// The sharing a submit publishes with, and a moderator's approval of the latest release when
// a mod has nothing new to upload.
#include <string_view>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cli/arguments.h"
#include "cloud/cli/submit_mod.h"
#include "protocol/project.h"
#include "protocol/requests.h"

namespace cloud::cli {

// Public, no groups, rights and rules accepted; the licence asked for, else the latest
// release's, else play only; the latest release's content tags, else none at all.
protocol::PublishSettings publish_settings(const SubmitOptions& options, const protocol::ModRelease* latest);

// The project's latest release shared (a draft, when the submit is public) and approved, or
// skipped when there is nothing waiting for approval.
base::Result<SubmitOutcome> approve_latest(const SubmitOptions& options, const api::CloudClient& client,
                                           std::string_view server_url, std::string_view mod_id,
                                           const protocol::Project& project);

}  // namespace cloud::cli
