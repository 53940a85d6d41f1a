// The job machinery of the cloud state: one job in flight, one waiting behind a background
// job, each on a detached worker thread that answers with one event.
#include <system_error>
#include <thread>

#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"

namespace cloud {

void run_queued_job(CloudJob job, api::CloudClient client, JobSender sender) {
    // Work that ends abnormally sends nothing: the sender's end then closes the channel and
    // the poll reads it as a stopped task.
    try {
        sender.send(job(std::move(client)));
    } catch (...) {
    }
}

bool CloudState::launch(CloudJob work, bool background) {
    auto client = api::normalize_server_url(server, token);
    if (!client) {
        status = client.error();
        return false;
    }
    auto [sender, receiver] = sys::open_one_shot<CloudEvent>();
    job = std::move(receiver);
    job_origin = origin();
    job_is_background = background;
    if (!background) status = kWorkingText;
    try {
        std::thread(run_queued_job, std::move(work), std::move(*client), std::move(sender)).detach();
    } catch (const std::system_error& refused) {
        // Nothing will ever answer: the state must not wait for it.
        job.reset();
        job_is_background = false;
        status = refused.what();
        return false;
    }
    return true;
}

JobStart CloudState::start_job(CloudJob work) {
    if (!job) return launch(std::move(work), false) ? JobStart::Started : JobStart::Dropped;
    if (job_is_background && !queued_job) {
        queued_job = std::move(work);
        return JobStart::Queued;
    }
    // A foreground job runs or the slot is taken.
    return JobStart::Dropped;
}

void CloudState::start_background_job(CloudJob work) {
    if (!job) launch(std::move(work), true);
}

void CloudState::new_session_generation() {
    ++session_generation;
    queued_job.reset();
}

void CloudState::poll(const std::filesystem::path& saves) {
    if (!job && token && !account && reconnect_at && now() >= *reconnect_at) {
        reconnect_at.reset();
        if (!launch(job_check_session(), true)) return;
    }
    if (!job) return;

    auto received = job->try_receive();
    if (received.state == JobReceiver::State::Waiting) return;
    CloudEvent event = received.state == JobReceiver::State::Arrived
                           ? std::move(*received.message)
                           : CloudEvent(CloudEvent::Failed{std::string(kJobStoppedText)});
    job.reset();
    const bool was_background = std::exchange(job_is_background, false);
    if (job_origin == origin()) apply_event(saves, std::move(event), was_background);

    // A job the event started goes first; the queued one keeps waiting behind it.
    if (job || !queued_job) return;
    CloudJob next = std::move(*queued_job);
    queued_job.reset();
    launch(std::move(next), false);
}

}  // namespace cloud
