// The update check: at most every six hours of running time, the newest build of the app.
#include <system_error>
#include <thread>

#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/client_releases.h"
#include "cloud/publish/versions.h"
#include "cloud/side_jobs.h"

namespace cloud {

void job_client_update(ClientUpdateSender sender, api::CloudClient client) {
    auto release = endpoints::get_client_release(client, kClientPlatform);
    if (release && publish::compare_versions(release->version, protocol::app_version)) sender.send(std::move(*release));
    else sender.send(std::nullopt);
}

void CloudState::check_client_update() {
    if (client_update_job) {
        auto received = client_update_job->try_receive();
        if (received.state == ClientUpdateReceiver::State::Waiting) return;
        if (received.state == ClientUpdateReceiver::State::Arrived) newer_client = std::move(*received.message);
        client_update_job.reset();
        return;
    }
    if (client_update_checked_at && now() - *client_update_checked_at < kClientUpdateInterval) return;
    // The release list is public: the session stays at home.
    auto client = api::normalize_server_url(server, std::nullopt);
    if (!client) return;
    client_update_checked_at = now();
    auto [sender, receiver] = sys::open_one_shot<std::optional<protocol::ClientRelease>>();
    try {
        std::thread(job_client_update, std::move(sender), std::move(*client)).detach();
    } catch (const std::system_error&) {
        return;
    }
    client_update_job = std::move(receiver);
}

}  // namespace cloud
