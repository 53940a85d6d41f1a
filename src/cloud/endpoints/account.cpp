/*
 * Wraps the server's account, session and save calls in typed functions that hand the client and a
 * fixed path to the api layer. Signing in and registering also pass through usable_session, so a
 * token unfit for a header comes back as an error instead of a session. Calls whose answer has no
 * use are reduced to a status by status_of.
 */
#include "cloud/endpoints/account.h"

#include "cloud/endpoints/call.h"

namespace cloud::endpoints {

using endpoints::status_of;

base::Result<protocol::Health> get_health(const api::CloudClient& client) {
    return api::api_request<protocol::Health>(client, "GET", "/health");
}

namespace {

// A token goes into every later request's header: one that could end that header is a bad answer.
base::Result<protocol::Session> usable_session(base::Result<protocol::Session> session) {
    // The result is tested first because a failed one has no token to read; its error is passed on
    // unchanged.
    if (session && api::breaks_a_header(session->token))
        return base::fail(api::invalid_server_response("the session token holds a control character"));
    return session;
}

}  // namespace

base::Result<protocol::Session> post_auth_login(const api::CloudClient& client, const protocol::LoginRequest& body) {
    // The body goes by pointer; requests without one, such as get_health, leave the argument out.
    return usable_session(api::api_request<protocol::Session>(client, "POST", "/auth/login", &body));
}

base::Result<protocol::Session> post_auth_register(const api::CloudClient& client, const protocol::RegisterRequest& body) {
    return usable_session(api::api_request<protocol::Session>(client, "POST", "/auth/register", &body));
}

base::Result<protocol::Account> get_auth_me(const api::CloudClient& client) {
    return api::api_request<protocol::Account>(client, "GET", "/auth/me");
}

base::Status post_auth_logout(const api::CloudClient& client) { return status_of(api::post_empty(client, "/auth/logout")); }

base::Result<protocol::AccountStatus> get_auth_status(const api::CloudClient& client) {
    return api::api_get<protocol::AccountStatus>(client, "/auth/status");
}

base::Status post_auth_terms(const api::CloudClient& client, const protocol::AcceptTermsRequest& body) {
    // Nothing stands for an answer without content, so only success or the error is left to
    // report.
    return status_of(api::api_request<protocol::Nothing>(client, "POST", "/auth/terms", &body));
}

// No argument names an account: whose limits are lifted depends on the client alone.
base::Status post_auth_release(const api::CloudClient& client) { return status_of(api::post_empty(client, "/auth/release")); }

base::Result<protocol::SyncSavesResponse> post_saves_sync(const api::CloudClient& client,
                                                          const protocol::SyncSavesRequest& body) {
    return api::api_request<protocol::SyncSavesResponse>(client, "POST", "/saves/sync", &body);
}

}  // namespace cloud::endpoints
