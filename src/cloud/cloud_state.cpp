#include "cloud/cloud_state.h"

#include <mutex>
#include <thread>

namespace cloud {

void CloudState::remix_project(std::string project, std::string revision, std::string name, std::filesystem::path mods) {
    if (!can_start_job() || request_waiting()) return;
    pending_remix = RemixRequest{std::move(project), std::move(revision), std::move(name), std::move(mods)};
}

void CloudState::resolve_dependencies(DependencyRequest request) {
    if (!can_start_job() || request_waiting()) return;
    pending_dependencies = std::move(request);
}

void CloudState::submit_changed(SubmitAllRequest request) {
    if (request.mods.empty() || !can_start_job() || request_waiting()) return;
    pending_submit_all = std::move(request);
}

struct ReportReceiver::Slot {
    std::mutex mutex;
    std::optional<base::Status> answer;
};

std::optional<base::Status> ReportReceiver::try_receive() const {
    const std::scoped_lock lock(slot_->mutex);
    return slot_->answer;
}

std::optional<ReportReceiver> CloudState::report_mod_error(const ReportTarget& target, ErrorReport report) const {
    if (!reports || !reports->send) return std::nullopt;
    auto slot = std::make_shared<ReportReceiver::Slot>();
    // The worker owns copies of everything it reads: a receiver dropped meanwhile only means
    // the answer goes nowhere.
    std::thread([slot, send = reports->send, target, report = std::move(report)] {
        base::Status answer = send(target, report);
        const std::scoped_lock lock(slot->mutex);
        slot->answer = std::move(answer);
    }).detach();
    return ReportReceiver(std::move(slot));
}

std::optional<ReportTarget> mod_link_matches_server(const CloudState& cloud, const std::filesystem::path& folder) {
    if (!cloud.reports || !cloud.reports->match) return std::nullopt;
    return cloud.reports->match(folder);
}

}  // namespace cloud
