// What each job's event changes in the cloud state: the only place where a job's result
// reaches it. Lists are moved in whole.
#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/cover.h"
#include "cloud/friendly_error.h"
#include "cloud/session_jobs.h"
#include "scripting/trusted_namespaces.h"
#include "sys/log.h"
#include "sys/secrets.h"

namespace cloud {
namespace {

struct Apply {
    CloudState& s;
    const std::filesystem::path& saves;
    bool was_background;

    void operator()(CloudEvent::Health& e) const {
        scripting::set_trusted_namespaces(e.health.trusted_namespaces);
        if (e.health.protocol_version == protocol::protocol_version)
            s.status = fmt::format("Connected to {}", e.server);
        else
            s.status = fmt::format(
                "{} answers, but runs a different version of Morvic (protocol {} here, {} there): some things may not work",
                e.server, protocol::protocol_version, e.health.protocol_version);
    }

    void operator()(CloudEvent::SignedIn& e) const {
        if (auto client = api::normalize_server_url(s.server, std::nullopt)) s.server = std::move(client->server);
        if (s.server != default_server_url()) {
            std::erase(s.servers, s.server);
            s.servers.insert(s.servers.begin(), s.server);
            if (s.servers.size() > kMaxRecentServers) s.servers.resize(kMaxRecentServers);
        }
        // What the sharing window showed of the current mod belonged to the session before.
        s.checked_mod.reset();
        // Answers to jobs started for the old session must not land in the new one.
        s.new_session_generation();
        s.username = e.session.account.username;
        s.account = std::move(e.session.account);
        s.token = std::move(e.session.token);
        s.reconnect_at.reset();
        s.password.clear();
        // The mod screens' server pictures are fetched off this thread with the session as
        // last published, so a new one is published at once.
        set_shared_session(s.server, s.token);
        s.save_config(saves);
        // The error's own text is dropped: it may not be safe to show.
        if (!sys::secrets::set(credential_key(s.server), *s.token))
            s.status = "Signed in for this launch; credential storage was unavailable";
        s.start_refresh();
    }

    void operator()(CloudEvent::SignedOut&) const {
        s.forget_session();
        s.status = "Signed out";
    }

    void operator()(CloudEvent::Refreshed& e) const {
        RefreshLists& lists = e.lists;
        // The follow-up jobs the sync scan started were judged against the old lists; the scan
        // that the new lists ask for may start them again.
        s.sync_started.clear();
        s.blocked = std::move(lists.blocked);
        s.publish_requests = std::move(lists.publish_requests);
        s.friends = std::move(lists.friends);
        s.groups = std::move(lists.groups);
        s.terms = lists.account_status.terms;
        s.recommend_filters = lists.account_status.recommend_filters;
        s.account_status = std::move(lists.account_status);
        s.family = std::move(lists.family);
        // An invite opened before the session was ready is joined now that it is.
        if (auto code = std::exchange(s.pending_invite_code, std::nullopt)) s.join_group(*code);
        // A refresh that a queued job waited behind ran before that job, which may be the
        // sign-in the lock waits for: the refresh after it judges the lock.
        if (auto lock = s.queued_job ? std::nullopt : std::exchange(s.pending_device_lock, std::nullopt)) {
            if (s.account && s.account->username == lock->username) {
                lock->server = s.server;
                if (auto kept = save_device_lock(saves, lock); !kept)
                    s.status = fmt::format("Couldn't keep the device lock: {}", kept.error());
                s.device_lock = std::move(lock);
            }
        }
        s.projects = std::move(lists.projects);
        s.lists_loaded = true;
        s.sync_scan_needed = true;
        s.mods = std::move(lists.mods);
        s.namespaces = std::move(lists.namespaces);
        // A project gone from the list (deleted, or no longer shared with us) has no details to load.
        if (s.open_project && std::ranges::none_of(s.projects, [&](const auto& p) { return p.id == *s.open_project; }))
            s.open_project.reset();
        // A refresh nobody asked for keeps the status line on what the user last did.
        if (!was_background) s.status = "Connected";
        if (s.open_project) s.load_project_details();
    }

    void operator()(CloudEvent::Mods& e) const {
        // As after a full refresh: the local mods are compared with the new list afresh.
        s.mods = std::move(e.mods);
        s.sync_started.clear();
        s.sync_scan_needed = true;
    }

    void operator()(CloudEvent::Moderation& e) const {
        const auto& names = e.queue.trusted_namespaces;
        if (!names.empty()) {
            s.trusted_namespaces_text = fmt::format("{}", fmt::join(names, ", "));
            scripting::set_trusted_namespaces(names);
        }
        s.moderation = std::move(e.queue);
    }

    void operator()(CloudEvent::NamespaceClaimed& e) const {
        s.namespaces = std::move(e.namespaces);
        s.status = "Namespace claimed";
    }

    void operator()(CloudEvent::ProjectDetails& e) const {
        s.project_revisions = std::move(e.revisions);
        s.project_access = std::move(e.access);
        s.status.clear();
    }

    void operator()(CloudEvent::ServerFiles& e) const {
        if (!e.outcome) {
            s.submit.failed_comparison = std::move(e.key);
            s.status = std::move(e.outcome.error());
            return;
        }
        s.status.clear();
        s.submit.comparison_marks.clear();
        s.submit.overwrite = false;
        s.submit.comparison = std::move(*e.outcome);
    }

    void operator()(CloudEvent::ServerFile& e) const {
        auto& comparison = s.submit.comparison;
        // The texts of a release the comparison has moved on from belong to nothing shown.
        if (!comparison || !comparison->release || comparison->release->first != e.release_id) return;
        comparison->fetching_server_texts = false;
        if (e.outcome)
            comparison->server_texts = std::move(*e.outcome);
        else
            s.status = std::move(e.outcome.error());
    }

    void operator()(CloudEvent::SubmitAllDone& e) const {
        s.checked_mod.reset();
        s.submit.comparison.reset();
        s.status = std::move(e.summary);
        s.start_refresh();
    }

    void operator()(CloudEvent::ErrorReports& e) const {
        s.status.clear();
        s.error_reports = std::move(e.reports);
    }

    void operator()(CloudEvent::Submitted& e) const {
        s.checked_mod.reset();
        if (e.revision) s.open_project = std::move(e.revision->project_id);
        s.status = e.message;
        s.submit.last_message = std::move(e.message);
        s.submit.comparison.reset();
        s.submit.changelog.clear();
        s.submit.rights = false;
        s.submit.version_edited = false;
        s.start_refresh();
    }

    void operator()(CloudEvent::Installed& e) const {
        s.installed_slot = std::move(e.folder);
        s.status = "Installed without overwriting local files";
    }

    void operator()(CloudEvent::Notice& e) const {
        s.status = std::move(e.text);
        s.start_refresh();
    }

    void operator()(CloudEvent::JoinedGroup& e) const {
        s.groups = std::move(e.result.groups);
        s.invite_code.clear();
        const std::string name = sys::log_name(e.result.group_name);
        s.status = e.result.approved ? fmt::format("Joined \"{}\"", name)
                                     : fmt::format("Requested to join \"{}\" — ask your guardian to approve", name);
        s.start_refresh();
    }

    void operator()(CloudEvent::Downloaded& e) const {
        s.downloaded_slot = std::move(e.folder);
        s.status = "Downloaded";
        s.sync_scan_needed = true;
    }

    void operator()(CloudEvent::DependenciesLocked& e) const {
        s.downloaded_slot = std::move(e.entry);
        s.sync_scan_needed = true;
        // Locking wrote into the mod's folder, so a comparison of its files with the server's is
        // out of date, and a failed one may now succeed.
        s.submit.comparison.reset();
        s.submit.failed_comparison.reset();
        if (!was_background) s.status = "Dependencies resolved and locked; reload to use them";
    }

    void operator()(CloudEvent::Saved&) const {
        s.checked_mod.reset();
        s.status = "Saved";
        s.delete_confirm = false;
        s.start_refresh();
    }

    void operator()(CloudEvent::ModGrant& e) const {
        const std::string& release = e.grant.grant.mod_release.release_id;
        std::erase_if(s.mod_grants, [&](const auto& g) { return g.grant.mod_release.release_id == release; });
        s.mod_grants.push_back(std::move(e.grant));
        s.status = "Remote permissions approved for up to 15 minutes";
    }

    // The kept session is confirmed: from here on it is a signed-in one.
    void operator()(CloudEvent::Me& e) const {
        s.checked_mod.reset();
        s.username = e.account.username;
        s.account = std::move(e.account);
        s.reconnect_at.reset();
        set_shared_session(s.server, s.token);
        s.save_config(saves);
        s.start_refresh();
    }

    void operator()(CloudEvent::ModifiedSinceUpload& e) const {
        s.upload_state = std::move(e.upload_state);
        s.status.clear();
        if (std::exchange(s.reload_project_after_check, false)) s.load_project_details();
    }

    void operator()(CloudEvent::Contacts& e) const {
        s.contacts_loaded = true;
        if (e.publisher) {
            s.contact_name = std::move(e.publisher->name);
            s.contact_email = std::move(e.publisher->email);
        }
        for (auto& [name_space, contact] : e.namespaces) {
            s.namespace_contact_names[name_space] = std::move(contact.name);
            s.namespace_contact_emails[name_space] = std::move(contact.email);
        }
        if (!was_background) s.status.clear();
    }

    void operator()(CloudEvent::Failed& e) const {
        // Most failures were made shown by the request already; the others may quote a
        // server too (object storage, a package's files).
        e.message = api::server_text(e.message, s.token);
        // A kept session that the server has not confirmed yet may only have met a server that
        // could not be reached: it is checked again shortly. A confirmed one stays as it is, so
        // that a passing network failure never signs anyone out.
        if (e.message.starts_with("Session expired"))
            s.forget_session();
        else if (s.token && !s.account)
            s.reconnect_at = s.now() + kReconnectDelay;
        sys::log_info(fmt::format("[cloud] {}", e.message));
        s.status = friendly_network_error(std::move(e.message));
        // Only a failure of what the user asked for is raised as an error.
        if (!was_background) s.error = s.status;
    }
};

}  // namespace

void CloudState::apply_event(const std::filesystem::path& saves, CloudEvent event, bool was_background) {
    std::visit(Apply{*this, saves, was_background}, event.value);
}

}  // namespace cloud
