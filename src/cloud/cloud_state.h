#pragma once
// The cloud side as the shell's screens see it: the signed-in account, the account window's
// switches and the automatic error reports about published mods. The account itself and the
// server requests come with the cloud state proper; until then the state is signed out and a
// report goes out only through a worker handed in by its owner.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cloud/sync_status.h"
#include "protocol/session.h"

namespace cloud {

// The body of the server's error-report request for one project revision.
struct ErrorReport {
    std::string message;
    std::optional<std::string> state;  // compact JSON of the mod's script state
    std::string platform;
    std::string engine;
};

// Where a report about a mod folder goes.
struct ReportTarget {
    std::string project;
    std::string revision;
    bool operator==(const ReportTarget&) const = default;
};

// The receiving end of a worker's one answer: success or an error text.
class ReportReceiver {
public:
    struct Slot;
    explicit ReportReceiver(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    // The answer once it came, without waiting; nothing while the worker still runs or when
    // it ended without answering.
    std::optional<base::Status> try_receive() const;

private:
    std::shared_ptr<Slot> slot_;
};

// What sends reports: which target a folder reports to, and the request itself (run on a
// worker thread of its own).
struct ReportWorker {
    std::function<std::optional<ReportTarget>(const std::filesystem::path& folder)> match;
    std::function<base::Status(const ReportTarget&, const ErrorReport&)> send;
};

// The record that this device is held by a group's lock, so signing out is not offered.
struct DeviceLock {
    std::string group;
};

// A remix of somebody else's published revision into a project of the user's own.
struct RemixRequest {
    std::string project, revision, name;
    std::filesystem::path mods_folder;
    bool operator==(const RemixRequest&) const = default;
};

// A resolution of a mod's dependencies, writing its morvic.lock; `update` also moves each
// locked version to the newest the requirement allows.
struct DependencyRequest {
    std::filesystem::path folder;
    std::string name;
    bool update = false;
    bool operator==(const DependencyRequest&) const = default;
};

// The submit of every changed mod, each with its patch version bumped.
struct SubmitAllRequest {
    std::vector<std::string> mods;  // folder names relative to the mods folder
    std::filesystem::path mods_folder;
    std::string default_namespace;  // the signed-in user's name, empty when none
    bool drafts = false;            // a limited account uploads drafts only
    bool operator==(const SubmitAllRequest&) const = default;
};

struct CloudState {
    // One server job runs at a time; background ones (the periodic refresh) let a second wait.
    struct Job {
        bool background = false;
    };

    std::optional<std::string> account;  // the signed-in account's name
    std::optional<std::string> account_id;  // and its identifier
    std::optional<protocol::AccountStatus> account_status;  // once the server told it
    std::vector<std::string> namespaces;  // the signed-in account's, as of the last refresh
    // Mod name to how it stands on the server, refilled by the sync-status scan (which comes
    // with the cloud state proper).
    std::map<std::string, SyncStatus, std::less<>> sync_status;
    bool sync_rescan = false;  // a mod file was saved: the sync status is to be scanned again
    bool account_window_open = false;
    int account_tab = 0;  // 0 account, 3 groups
    std::optional<DeviceLock> device_lock;
    // Starts the sign-out request; it comes with the cloud state proper and starts nothing yet.
    void start_sign_out() {}
    // Starts the job that claims the namespace on the server; it comes with the server jobs
    // and starts nothing yet.
    void claim_namespace(std::string_view name_space) { (void)name_space; }
    std::optional<ReportWorker> reports;
    // The join link whose prompt is to be shown (the prompt comes with the account screens).
    std::optional<std::pair<std::string, std::optional<std::string>>> join_prompt;

    std::optional<Job> job;  // the job in flight
    // The remix waiting for the server requests that run it (they come with the cloud jobs).
    std::optional<RemixRequest> pending_remix;
    std::optional<DependencyRequest> pending_dependencies;
    std::optional<SubmitAllRequest> pending_submit_all;

    // Under the one-job rule: dropped while a job that is not a background one runs, or
    // while another request already waits.
    void remix_project(std::string project, std::string revision, std::string name, std::filesystem::path mods);
    void resolve_dependencies(DependencyRequest request);
    // Nothing when no mod is named.
    void submit_changed(SubmitAllRequest request);
    // A job may start now or wait behind a background one.
    bool can_start_job() const { return !job || job->background; }
    bool request_waiting() const { return pending_remix || pending_dependencies || pending_submit_all; }
    bool account_limited() const { return account_status && account_status->limited; }

    // Starts one report on its own thread; nothing when no request can be made.
    std::optional<ReportReceiver> report_mod_error(const ReportTarget& target, ErrorReport report) const;
};

// The project revision a report about this folder goes to: only a copy of a published mod
// that matches the server in use, with somebody else signed in.
std::optional<ReportTarget> mod_link_matches_server(const CloudState& cloud, const std::filesystem::path& folder);

}  // namespace cloud
