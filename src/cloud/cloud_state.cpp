/*
 * Takes remix and submit requests without starting a job: each is stored as pending, or dropped
 * while a foreground job runs or another request waits.
 */
#include "cloud/cloud_state.h"

namespace cloud {

void CloudState::remix_project(std::string project, std::string revision, std::string name, std::filesystem::path mods) {
    if (!can_start_job() || request_waiting()) return;
    pending_remix = RemixRequest{std::move(project), std::move(revision), std::move(name), std::move(mods)};
}

void CloudState::submit_changed(SubmitAllRequest request) {
    if (request.mods.empty() || !can_start_job() || request_waiting()) return;
    pending_submit_all = std::move(request);
}

}  // namespace cloud
