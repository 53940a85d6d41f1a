#pragma once
// Runs a job body the two ways the start rule runs it: at once, or out of the queue slot
// where it waited behind a background job. Both must send the same requests and event.
#include <optional>
#include <utility>

#include "cloud/cloud_state.h"
#include "job_in_flight.h"

enum class JobRoute { Direct, Queued };
inline constexpr JobRoute kJobRoutes[] = {JobRoute::Direct, JobRoute::Queued};

// None when the job was not queued or sent nothing.
inline std::optional<cloud::CloudEvent> run_job(cloud::CloudJob job, const cloud::api::CloudClient& client, JobRoute route) {
    if (route == JobRoute::Direct) return job(client);
    cloud::CloudState state;
    state.server = client.server;
    state.token = client.token;
    set_job_in_flight(state, true);
    state.start_job(std::move(job));
    if (!state.queued_job) return std::nullopt;
    auto [sender, receiver] = sys::open_one_shot<cloud::CloudEvent>();
    cloud::run_queued_job(std::move(*state.queued_job), client, std::move(sender));
    auto received = receiver.try_receive();
    if (!received.message) return std::nullopt;
    return std::move(*received.message);
}
