#pragma once
// The whole client side of the cloud connection, owned once by the editor and touched only on
// the UI thread: the server in use and the recent servers, the session, the one job in flight
// and the one waiting, the lists fetched from the server, and the view state of the cloud
// screens. Worker threads only ever get copies (a CloudClient and a job's own inputs).
//
// Where each part lives:
//   cloud_config.cpp   construction, cloud.json, the server choice, the session accessor
//   cloud_jobs.cpp     starting jobs, the queue slot, poll, run_queued_job
//   apply_event.cpp    what each CloudEvent changes
//   account_jobs.cpp   the account, family and social starters
//   session_jobs.cpp   sign-in, sign-out, session check, health, refresh and their starters
//   dependency_jobs.cpp   the starter of the dependency install job
//   install_jobs.cpp   the download, install and remix starters
//   submit_all_job.cpp the submit of every changed mod
//   save_sync.cpp, client_update.cpp, error_reports.cpp   the side services
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"
#include "cloud/api/client.h"
#include "cloud/cloud_event.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync/sync_scan.h"
#include "cloud/sync_status.h"
#include "cloud/ui/file_diff_rows.h"
#include "protocol/invite.h"
#include "protocol/client_release.h"
#include "protocol/enums.h"
#include "protocol/error_report.h"
#include "protocol/json.h"
#include "protocol/save_sync.h"
#include "sys/channel.h"
#include "modui/app_api/report_list.h"

namespace cloud {

using Instant = std::chrono::steady_clock::time_point;

// A one-shot job: it owns its inputs, gets the client the state built for it and answers
// with exactly one event. Started at once, or boxed in the queue slot until the job in
// flight has ended.
using CloudJob = std::move_only_function<CloudEvent(api::CloudClient)>;
using JobReceiver = sys::OneShotReceiver<CloudEvent>;
using JobSender = sys::OneShotSender<CloudEvent>;
// What became of a job handed to CloudState::start_job.
enum class JobStart { Started, Queued, Dropped };
// The server and the session a job was started for: its answer is applied only while the
// state still has both.
struct JobOrigin {
    std::string server;
    std::uint64_t session = 0;
    bool operator==(const JobOrigin&) const = default;
};

inline constexpr std::string_view kWorkingText = "Working…";
inline constexpr std::chrono::seconds kReconnectDelay{10};
inline constexpr std::size_t kMaxRecentServers = 5;
// The sections of the project page, by their numbers in `project_section`.
enum class ProjectSection : std::uint8_t { Versions, Problems, People, OnlinePermissions, PublicReleases, DeleteProject };
inline constexpr std::uint8_t kProjectPageClosed = 255;

// The built-in server, normalised (the literal itself when the normaliser refuses it).
std::string default_server_url();

// Where a report about a mod folder goes.
struct ReportTarget {
    std::string project;
    std::string revision;
    bool operator==(const ReportTarget&) const = default;
};

// The one answer of a player error report: success or the request's error text.
using ReportReceiver = sys::OneShotReceiver<base::Status>;
// The one answer of a save sync: its answer merged into the save files, or the error text.
using SaveSyncReceiver = sys::OneShotReceiver<base::Status>;
// The one answer of an update check: a release newer than this build, or nothing newer.
using ClientUpdateReceiver = sys::OneShotReceiver<std::optional<protocol::ClientRelease>>;

// How long saves wait before they go up, counted from the last save, and after a failure.
inline constexpr std::chrono::seconds kSaveSyncDelay{2};
inline constexpr std::chrono::seconds kSaveSyncRetry{30};
// How often the update check asks, in running time.
inline constexpr std::chrono::seconds kClientUpdateInterval{21600};
// The platform word of the update check and of error reports.
inline constexpr std::string_view kClientPlatform = "windows";

// A guardian's lock of this device to one child account on one server. The PIN is kept only
// as its check value.
struct DeviceLock {
    std::string username;
    std::string salt;    // a version-4 UUID, lowercase and hyphenated
    std::string pin;     // 64 lowercase hex digits
    std::string server;  // empty until the lock is kept
    bool operator==(const DeviceLock&) const = default;
};

// The stored lock of this device (device_lock.cpp), none without one.
std::optional<DeviceLock> load_device_lock(const std::filesystem::path& saves);
// Keeps (or, with none, removes) the device lock in the secret store.
base::Status save_device_lock(const std::filesystem::path& saves, const std::optional<DeviceLock>& lock);

// A mod's folder that the submit dialog moved under a new name, for the editor to pick up.
struct ModFolderMove {
    std::string old_name, new_name;
    std::filesystem::path old_folder, new_folder;
};

// The submit of every changed mod, each with its patch version bumped.
struct SubmitAllRequest {
    std::vector<std::string> mods;  // folder names relative to the mods folder
    std::filesystem::path mods_folder;
    std::string default_namespace;  // the signed-in user's name, empty when none
    bool drafts = false;            // a limited account uploads drafts only
    std::vector<protocol::Project> projects{};  // the account's, copied in by submit_changed
    bool operator==(const SubmitAllRequest&) const = default;
};

// One entry of the update queue: a newer revision to download over a local copy.
struct PendingDownload {
    std::string project_id, revision_id;
    std::filesystem::path copy_folder;
};

// What the "Play online?" dialog asks about one mod.
struct OnlineQuestion {
    std::string project, release, mod_id, version;
    std::vector<protocol::Scope> permissions;
};

// The online permission check, kept for the whole run.
struct OnlineCheck {
    std::optional<OnlineQuestion> online_question;
    std::unordered_map<std::string, protocol::ModGrant> grants_by_release;
    std::unordered_map<std::string, std::string> grant_errors;
    std::unordered_set<std::string> declined_releases;
};

// The one mod grant request in flight: the release it is for, the server and session it was
// asked for (its answer is kept only while the state still has both), and its answer, a grant
// or the request's error text.
struct GrantRequest {
    std::string release;
    JobOrigin origin;
    sys::OneShotReceiver<base::Result<protocol::ModGrant>> answer;
};

// Where the current mod stands in its submit: its package name, its files, its release.
enum class SubmitStep : std::uint8_t { Name, Files, Release };

// The submit dialog's inputs and the comparison of a mod with its uploaded revision.
struct SubmitForm {
    std::optional<std::filesystem::path> entry;  // the entry script of the mod it belongs to
    std::optional<std::string> name_space;       // none: the signed-in user's
    SubmitStep step = SubmitStep::Name;
    std::set<std::string> expanded_files;  // paths whose diffs are open
    bool unchanged_open = false;
    std::string name;
    std::string version = "0.1.0";
    bool version_edited = false;  // typed by hand: never bumped by itself
    std::string requirement = std::string(">=") + std::string(protocol::app_version);
    std::optional<ServerComparison> comparison;
    std::optional<ComparisonKey> failed_comparison;
    std::optional<std::string> last_message;
    std::map<std::string, std::string> comparison_marks;  // kept beside the comparison
    ui::RowDiffs row_diffs;                                // the open diffs of the Files step
    std::string changelog;
    bool draft = false;
    bool rights = false;          // "I made it or have the rights to everything in it…"
    bool settings_open = false;   // "Change" shows the full sharing settings
    bool overwrite = false;       // "Overwrite newer server version anyway"
    // Who it is for and on which terms; the groups stay from one mod to the next.
    protocol::Visibility visibility = protocol::Visibility::Public;
    std::vector<std::string> groups;
    protocol::License license = protocol::License::PlayOnly;
    protocol::ContentTags tags;
};

// What the group QR window shows: one invite code of a group.
struct GroupQr {
    std::string name;  // the group's
    std::string code;  // as displayed
    std::string link;  // the join link the QR code holds
    bool operator==(const GroupQr&) const = default;
};

// cloud.json: what is remembered between runs.
struct Settings {
    std::optional<std::string> server;
    std::vector<std::string> servers;
    std::optional<std::string> username;
    bool operator==(const Settings&) const = default;
};

// The cloud.json text of `settings`, and `text` read back: anything unreadable is empty.
std::string settings_json(const Settings& settings);
Settings read_settings(std::string_view text);
// The cloud.json of the saves folder `saves`: empty when missing; one that can't be read
// within what it can hold is set aside (sys::read_data_file) and reads as empty.
Settings load_settings(const std::filesystem::path& saves);

struct CloudState {
    // Reads MORVIC_SHARING and MORVIC_SERVER_URL; everything else starts empty.
    CloudState();
    CloudState(CloudState&&) noexcept = default;
    CloudState& operator=(CloudState&&) noexcept = default;

    // --- Configuration (cloud_config.cpp) ---
    // The first call of a run reads cloud.json, the device lock and the kept session, and
    // starts the check of that session; later calls do nothing.
    void load_config(const std::filesystem::path& saves);
    // Writes cloud.json, or deletes it when nothing is left to remember; errors are dropped.
    void save_config(const std::filesystem::path& saves) const;
    // Applies what the user typed into the server address field: false when it was refused
    // (the status then says why).
    bool use_server(const std::filesystem::path& saves);
    // The normalised server and the token, while a token is kept and the server is accepted.
    std::optional<std::pair<std::string, std::string>> server_url() const;

    // --- Jobs (cloud_jobs.cpp) ---
    // A foreground job: started when idle ("Working…"), queued behind a background job when
    // the queue slot is free, dropped otherwise.
    JobStart start_job(CloudJob job);
    // A background job: started only when idle, the status left alone; never queued.
    void start_background_job(CloudJob job);
    // Once per frame: the due session re-check, then at most one event applied (dropped when
    // the state has left the server or the session its job was started for), then the queued
    // job started. Never waits.
    void poll(const std::filesystem::path& saves);
    // What one event changes (apply_event.cpp).
    void apply_event(const std::filesystem::path& saves, CloudEvent event, bool was_background);

    // --- Session (session_jobs.cpp) ---
    void start_refresh();
    void refresh();
    void forget_session();
    void switch_server(std::string url);

    // --- Account, family and social (account_jobs.cpp) ---
    // Joins with the invite code in a typed code or a join link; a code under four
    // characters only sets the status.
    void join_group(std::string_view text);
    // Blocks the player while somebody is signed in; otherwise does nothing.
    void block_player(std::string username);
    // Sends a child's new content settings; the family list shows them only when the job
    // started or was queued.
    JobStart change_child_content(std::string child, protocol::ContentSettings settings);

    // --- Catalogue (catalogue_jobs.cpp) ---
    // Each fetches the catalogue with the filters of this moment. Nothing while signed out.
    void mark_not_interested(std::string experience, bool on);
    void recommend_experience(std::string experience, bool on);
    // Nothing unless the account is a moderator.
    void staff_recommend(std::string experience, bool on);
    // Stores the filters first, even when the job is then dropped; values equal to the stored
    // ones change nothing. While signed out the server is not told: the catalogue is refetched.
    void set_recommend_filters(protocol::RecommendFilters filters);
    // The server judges the name.
    void claim_namespace(std::string name);

    // --- Project page (project_jobs.cpp) ---
    // The open project's revisions, and its access list when the account owns it; nothing when
    // the open project is not among the account's projects.
    void load_project_details();
    // The open project's player error reports.
    void load_project_errors();
    // The server's texts of the compared revision, once per comparison and only while no job
    // is in flight; a comparison without a project or release gets an empty map at once.
    void load_server_texts();

    bool busy() const { return job && !job_is_background; }  // a foreground job is in flight
    // A job may start now or wait behind a background one.
    bool can_start_job() const { return !job || job_is_background; }
    bool account_limited() const { return account_status && account_status->limited; }
    // The signed-in account's user name and id, none while signed out.
    std::optional<std::string> account_name() const {
        return account ? std::optional(account->username) : std::nullopt;
    }
    std::optional<std::string> account_id() const { return account ? std::optional(account->id) : std::nullopt; }

    // Connection, session and configuration.
    std::string server;
    std::vector<std::string> servers;  // newest first
    std::string username;
    std::string password;
    std::string pin_input;  // the guardian's PIN being typed: emptied by every unlock
    std::optional<protocol::TermsStatus> terms;
    std::optional<protocol::AccountStatus> account_status;
    std::optional<DeviceLock> device_lock;
    std::optional<DeviceLock> pending_device_lock;
    std::optional<std::string> device_setup_for;
    std::optional<protocol::Account> account;
    std::optional<std::string> token;  // a bearer credential: never logged or shown
    std::string status;
    std::optional<std::string> error;
    std::optional<Instant> reconnect_at;
    bool config_loaded = false;
    bool sharing_open = false;  // the Account & Sharing window is shown

    // Job machinery.
    std::optional<JobReceiver> job;
    JobOrigin job_origin;  // what the job in flight was started for
    std::optional<CloudJob> queued_job;
    bool job_is_background = false;
    // Raised whenever the session is replaced or dropped, so that no answer of a job started
    // before reaches the state after.
    std::uint64_t session_generation = 0;
    JobOrigin origin() const { return {server, session_generation}; }
    // A new session or none: the queued job, made for the old one, is dropped with it.
    void new_session_generation();

    // Lists and records fetched from the server.
    std::vector<protocol::FamilyMember> family;
    protocol::FriendsView friends;
    std::vector<protocol::GroupView> groups;
    std::vector<protocol::Account> blocked;
    std::optional<protocol::ModerationQueue> moderation;
    std::vector<std::string> namespaces;
    std::vector<protocol::Project> projects;
    std::vector<protocol::ModRelease> mods;
    std::optional<std::string> open_project;
    std::vector<protocol::DraftRevision> project_revisions;
    std::vector<protocol::AccessEntry> project_access;
    std::optional<std::vector<protocol::ErrorReportView>> error_reports;
    std::vector<protocol::PublishRequest> publish_requests;
    std::vector<protocol::ModGrant> mod_grants;
    protocol::RecommendFilters recommend_filters;
    bool lists_loaded = false;

    // Side jobs and the sync scan.
    std::optional<SaveSyncReceiver> save_sync_job;
    std::optional<std::string> save_sync_account;
    std::optional<Instant> save_sync_at;
    OnlineCheck online_check;
    std::optional<ClientUpdateReceiver> client_update_job;
    std::optional<GrantRequest> mod_grant_request;
    // Starts the grant request for a release unless one is in flight (online_permission.cpp).
    void request_mod_grant(std::string release, std::vector<protocol::Scope> permissions);
    std::optional<Instant> client_update_checked_at;
    std::optional<protocol::ClientRelease> newer_client;
    std::optional<std::map<std::string, std::vector<protocol::Scope>>> online_consents;
    std::optional<std::filesystem::path> installed_slot;
    std::optional<std::filesystem::path> downloaded_slot;
    // The sync-status scan (sync/sync_scan.cpp) refills these when `sync_scan_needed` is set and
    // no job runs; start_sync_scan starts their jobs one a frame.
    std::deque<PendingDownload> pending_downloads;
    std::deque<std::filesystem::path> pending_dependency_jobs;  // mod folders missing locked dependencies
    std::set<std::filesystem::path> sync_started;              // folders whose dependency job started
    // The oldest folder's install job as a background job, only while no job is in flight
    // (dependency_jobs.cpp).
    void start_dependency_install();
    bool sync_scan_needed = false;
    std::map<std::string, SyncStatus, std::less<>> sync_statuses;  // by mod name
    std::map<std::string, sync::ProjectUpdateState> project_updates;    // by project id
    sync::PackageHashMemo package_hashes;
    std::set<protocol::Scope> mod_permissions;  // the current mod's, sent with its next upload
    // Once per frame: the scan when it is due, then at most one queued job, a download before
    // a dependency installation (sync/start_sync_scan.cpp).
    void start_sync_scan(const std::filesystem::path& mods, std::span<const std::filesystem::path> unsaved);

    // View state of the cloud screens.
    std::string invite_code;      // the "Invite code or link" field: emptied only by a join
    std::string group_name_input;  // the "New group's name" field
    std::map<std::string, std::string> invite_user_texts;  // group id to the name typed to invite
    // The new invite code form, one for every group.
    protocol::GroupRole invite_role = protocol::GroupRole::Member;
    std::optional<std::uint32_t> invite_max_uses;              // none: unlimited
    std::optional<std::uint64_t> invite_expiry = 604800;       // seconds; none: never
    std::optional<GroupQr> group_qr;  // the open group QR window's content
    std::optional<std::string> pending_invite_code;
    std::string trusted_namespaces_text;
    // What the report dialog is about (absent: no dialog) and the reason picked (255: none).
    std::optional<modui::app_api::ReportRequest::Report> report_target;
    std::uint8_t report_reason = 255;
    SubmitForm submit;
    // The current mod the sharing window last checked (its entry script and fingerprint);
    // forgotten while the window is closed and by the events after which it checks again.
    std::optional<std::pair<std::filesystem::path, std::uint64_t>> checked_mod;
    std::string upload_state;
    std::string friend_input, block_input, namespace_input;
    // The looked-after account a new friend request is for; none: the signed-in account.
    std::optional<std::string> friend_for;
    std::string contact_name, contact_email;  // the publisher contact as edited
    std::unordered_map<std::string, std::string> namespace_contact_names, namespace_contact_emails;
    bool contacts_loaded = false;
    bool create_mode = false;
    bool focus_username = false;
    std::uint32_t birth_month = 0;  // 0: not chosen
    std::int32_t birth_year = 0;    // 0: not chosen
    bool terms_agreed = false;
    // The moderators' hold form.
    protocol::HoldScope hold_form_scope = protocol::HoldScope::Release;
    protocol::HoldReason hold_reason = protocol::HoldReason::NeedsContact;
    std::string hold_form_target;
    std::string hold_form_note;  // at most 500 characters: the form refuses more
    std::string collaborator_username;  // the add-collaborator row's, kept as typed
    std::uint8_t collaborator_role = 2;
    std::uint8_t account_tab = 0;  // 0 Account, 3 Groups
    bool account_open = false;
    bool account_was_open = false;  // the Account window was drawn last frame
    // The sign-in or create-account form was sent, a server chosen or a join link followed since
    // the Account window was last closed: only then is the status the answer to the user's own
    // act, which the form shows.
    bool asked_in_form = false;
    bool server_editor_open = false;
    bool delete_confirm = false;
    std::uint8_t project_section = kProjectPageClosed;  // the project page's open section
    bool reload_project_after_check = false;
    bool rules_confirmed = false;  // the guardian's "It follows the sharing rules", shared by every request
    // The family page's forms. Passwords and PINs are never logged or shown.
    std::string child_username, child_password;
    std::uint32_t child_birth_month = 0;  // 0: not chosen
    std::int32_t child_birth_year = 0;    // 0: not chosen
    std::map<std::string, std::string, std::less<>> approve_inputs;  // child's username to the typed entry
    std::string device_setup_password, device_setup_pin, device_setup_pin_again;

    // The monotonic clock of reconnects, the save sync and the update check; tests hand in
    // their own.
    Instant (*now)() = &std::chrono::steady_clock::now;

    std::optional<ModFolderMove> finished_move;  // taken by the editor

    // --- Downloads and installs (install_jobs.cpp) ---
    // One more version of an experience, pinned in its own folder.
    void update_installed_mod(std::string project_id, std::string revision_id, std::filesystem::path mods);
    // A release to try, installed beside the local copies.
    void download_release(std::string project_id, std::string revision_id, std::filesystem::path mods);
    // The code panel's Remix: a project of the user's own named `name`, its copy installed.
    void remix_project(std::string project_id, std::string revision_id, std::string name, std::filesystem::path mods);

    // --- The sync-status panel's requests (sync/sync_requests.cpp) ---
    // The mod's files against its project's latest revision, packaged as the submit form would
    // upload it. Queued behind a background job, silently dropped behind another.
    void compare_with_server(const publish::LocalMod& mod, const std::optional<protocol::Project>& project);
    // Every mod the last scan found ahead of the server, each as its project's next patch
    // version; nothing when there is none.
    void submit_changed(const std::filesystem::path& mods);

    // --- Side services (save_sync.cpp, client_update.cpp, error_reports.cpp) ---
    // Once per frame: takes the answer of the sync in flight, and starts the next one when
    // it is due. `force`: some mod saved since the last frame.
    void sync_saves(const std::filesystem::path& saves, bool force);
    // Once per frame: takes the answer of the check in flight, and asks again every six hours.
    void check_client_update();
    // A player error report, sent on its own thread; nothing when the server is refused or
    // no thread could start.
    std::optional<ReportReceiver> report_mod_error(const ReportTarget& target, protocol::ErrorReport report) const;

private:
    // Builds the client and starts the job on a new worker; false when the server is refused
    // (the status then says why) or no thread could start.
    bool launch(CloudJob job, bool background);
};

// The worker body of a job that waited in the queue slot.
void run_queued_job(CloudJob job, api::CloudClient client, JobSender sender);

}  // namespace cloud

template <>
struct protocol::json::RecordTraits<cloud::Settings> {
    using R = cloud::Settings;
    static constexpr std::string_view name = "Settings";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(optional_default("server", &R::server, Omit::when_none),
                                                   defaulted("servers", &R::servers, Omit::when_empty),
                                                   optional_default("username", &R::username, Omit::when_none));
};
