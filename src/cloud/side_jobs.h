#pragma once
// The worker bodies of the cloud state's side services: each runs on a thread of its own,
// owns its client and inputs, and answers once on its channel. Not CloudJobs: they hold no
// job slot and never become a CloudEvent.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cloud/api/client.h"
#include "cloud/cloud_state.h"
#include "protocol/client_release.h"
#include "protocol/error_report.h"
#include "protocol/save_sync.h"

namespace cloud {

using SaveSyncSender = sys::OneShotSender<base::Status>;
using ClientUpdateSender = sys::OneShotSender<std::optional<protocol::ClientRelease>>;
using ReportSender = sys::OneShotSender<base::Status>;

// POST "/saves/sync" with the entries, then the server's entries merged into the save files of
// `saves`: done, or the error text.
void job_save_sync(SaveSyncSender sender, api::CloudClient client, std::vector<protocol::SaveEntry> entries,
                   std::filesystem::path saves);
// GET "/clients/windows": the release when it is newer than this build; nothing newer on any
// failure.
void job_client_update(ClientUpdateSender sender, api::CloudClient client);
// POST "/projects/{}/revisions/{}/errors" for the target: success or the error text.
void job_error_report(ReportSender sender, api::CloudClient client, ReportTarget target, protocol::ErrorReport report);

}  // namespace cloud
