// The session's jobs, the refresh, and the state operations that sign out, switch servers
// and start refreshes.
#include "cloud/session_jobs.h"

#include <fmt/format.h>

#include "cloud/api/server_url.h"
#include "cloud/cover.h"
#include "cloud/endpoints/account.h"
#include "cloud/endpoints/collaboration.h"
#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/groups.h"
#include "cloud/endpoints/namespaces.h"
#include "cloud/endpoints/projects.h"
#include "cloud/endpoints/social.h"
#include "cloud/job_outcome.h"
#include "scripting/trusted_namespaces.h"
#include "sys/secrets.h"

namespace cloud {

namespace {

// Moves the answer into `into`, or its error text into `failure`.
template <typename T>
bool take(base::Result<T> result, T& into, std::string& failure) {
    // On failure `into` keeps what it had; on success `failure` is not touched, so one string can
    // serve a whole chain of calls.
    if (!result) {
        failure = std::move(result.error());
        return false;
    }
    into = std::move(*result);
    return true;
}

}  // namespace

CloudJob job_sign_in(std::string username, std::string password) {
    return [body = protocol::LoginRequest{std::move(username), std::move(password)}](api::CloudClient client) {
        // The client is the job's own copy, so dropping its token leaves the state's session
        // alone.
        client.token.reset();  // a kept session must not ride along
        return event_of(endpoints::post_auth_login(client, body), [](protocol::Session s) { return CloudEvent::SignedIn{std::move(s)}; });
    };
}

CloudJob job_register(std::string username, std::string password, std::int32_t birth_year, std::uint32_t birth_month,
                      std::string terms) {
    return [body = protocol::RegisterRequest{std::move(username), std::move(password), birth_year, birth_month,
                                             std::move(terms)}](api::CloudClient client) {
        client.token.reset();
        return event_of(endpoints::post_auth_register(client, body),
                        [](protocol::Session s) { return CloudEvent::SignedIn{std::move(s)}; });
    };
}

CloudJob job_sign_out() {
    return [](api::CloudClient client) -> CloudEvent {
        // A failed request ends as Failed, not SignedOut, so the two outcomes stay distinct for
        // whoever handles the event.
        if (auto done = endpoints::post_auth_logout(client); !done) return CloudEvent::Failed{done.error()};
        return CloudEvent::SignedOut{};
    };
}

CloudJob job_check_session() {
    return [](api::CloudClient client) {
        return event_of(endpoints::get_auth_me(client), [](protocol::Account a) { return CloudEvent::Me{std::move(a)}; });
    };
}

CloudJob job_health() {
    return [](api::CloudClient client) -> CloudEvent {
        auto health = endpoints::get_health(client);
        // The address is put into the text because the error alone would not say which server was
        // tried.
        if (!health) return CloudEvent::Failed{fmt::format("Couldn't reach {}: {}", client.server, health.error())};
        return CloudEvent::Health{client.server, std::move(*health)};
    };
}

CloudJob job_refresh(protocol::RecommendFilters filters) {
    return [filters](api::CloudClient client) { return refresh(client, filters); };
}

CloudJob job_refresh_mods(protocol::RecommendFilters filters) {
    return [filters](api::CloudClient client) {
        // Runs before the catalogue request, so the trusted namespaces are updated even when that
        // request then fails.
        check_health(client);
        return event_of(endpoints::get_mods(client, filters),
                        [](std::vector<protocol::ModRelease> mods) { return CloudEvent::Mods{std::move(mods)}; });
    };
}

CloudJob job_lift_own_limits() {
    return [](api::CloudClient client) { return saved_or_failed(endpoints::post_auth_release(client)); };
}

CloudJob job_accept_terms(std::string version) {
    return [body = protocol::AcceptTermsRequest{std::move(version)}](api::CloudClient client) {
        return saved_or_failed(endpoints::post_auth_terms(client, body));
    };
}

void check_health(const api::CloudClient& client) {
    // When the request fails, the set already in force stays; it is not emptied.
    if (auto health = endpoints::get_health(client)) scripting::set_trusted_namespaces(health->trusted_namespaces);
}

CloudEvent refresh(const api::CloudClient& client, const protocol::RecommendFilters& filters) {
    check_health(client);
    // Gathered in a local and handed over only when complete, so the state never receives a mix of
    // new and missing lists.
    RefreshLists lists;
    std::string failure;
    // `&&` stops at the first failing request, so no later one is made.
    if (take(endpoints::get_projects(client), lists.projects, failure) && take(endpoints::get_mods(client, filters), lists.mods, failure) &&
        take(endpoints::get_namespaces(client), lists.namespaces, failure) &&
        take(endpoints::get_auth_status(client), lists.account_status, failure) &&
        take(endpoints::get_family(client), lists.family, failure) && take(endpoints::get_friends(client), lists.friends, failure) &&
        take(endpoints::get_groups(client), lists.groups, failure) &&
        take(endpoints::get_publish_requests(client), lists.publish_requests, failure) &&
        take(endpoints::get_blocks(client), lists.blocked, failure))
        return CloudEvent::Refreshed{std::move(lists)};
    // Holds the text of the one request that failed, since the chain made no call after it.
    return CloudEvent::Failed{std::move(failure)};
}

std::string credential_key(std::string_view server) {
    // No token is needed here: the client is built only to read back its normalised address.
    auto client = api::normalize_server_url(server, std::nullopt);
    // Both branches must be views for the conditional to avoid a copy; `client` lives until the
    // text is formatted, so its view stays valid.
    return fmt::format("account:{}", client ? std::string_view(client->server) : server);
}

void remove_credential(const CloudState& state) { (void)sys::secrets::set(credential_key(state.server), ""); }

void CloudState::start_refresh() { start_job(job_refresh(recommend_filters)); }

void CloudState::refresh() {
    // A running job keeps its place: this call is dropped, not queued, and the caller gets no sign
    // of it.
    if (job) return;
    // Without an account only the catalogue is asked for. The full refresh also requests friends,
    // groups and other account lists, and one refusal there would discard the mods as well.
    start_background_job(account ? job_refresh(recommend_filters) : job_refresh_mods(recommend_filters));
}

void CloudState::forget_session() {
    new_session_generation();
    // The key is formed from `server`, so this has to run while `server` still names the address
    // the session belongs to.
    remove_credential(*this);
    token.reset();
    account.reset();
    reconnect_at.reset();
    set_shared_session(server, std::nullopt);
    // From here on everything loaded for the account goes, so the next one to sign in does not see
    // the last one's projects, grants or contact details.
    namespaces.clear();
    projects.clear();
    mods.clear();
    project_revisions.clear();
    project_access.clear();
    mod_grants.clear();
    open_project.reset();
    password.clear();
    // Cleared together with the contact fields below, so the flag does not claim that the emptied
    // texts were loaded.
    contacts_loaded = false;
    contact_name.clear();
    contact_email.clear();
    namespace_contact_names.clear();
    namespace_contact_emails.clear();
}

void CloudState::switch_server(std::string url) {
    if (url == server) return;
    new_session_generation();
    server = std::move(url);
    // The token was issued by the old server and must not be sent to the new one. Unlike
    // forget_session, this does not call remove_credential, so the old server's kept session can
    // be found again under its own key.
    token.reset();
    reconnect_at.reset();
    mod_grants.clear();
    // Comes after `server` is replaced, so the shared session is set for the new address.
    set_shared_session(server, std::nullopt);
}

}  // namespace cloud
