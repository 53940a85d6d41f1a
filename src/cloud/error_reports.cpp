// Player error reports: each one a request on its own thread, answered to the error panel.
#include <system_error>
#include <thread>

#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/collaboration.h"
#include "cloud/side_jobs.h"

namespace cloud {

void job_error_report(ReportSender sender, api::CloudClient client, ReportTarget target, protocol::ErrorReport report) {
    sender.send(endpoints::post_error_report(client, target.project, target.revision, report));
}

std::optional<ReportReceiver> CloudState::report_mod_error(const ReportTarget& target,
                                                           protocol::ErrorReport report) const {
    // Without a session the report still goes, unauthenticated.
    auto client = api::normalize_server_url(server, token);
    if (!client) return std::nullopt;
    auto [sender, receiver] = sys::open_one_shot<base::Status>();
    try {
        std::thread(job_error_report, std::move(sender), std::move(*client), target, std::move(report)).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return std::move(receiver);
}

}  // namespace cloud
