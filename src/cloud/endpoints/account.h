#pragma once
// The server's health, signing in and registering, the session and the account's standing,
// accepting the terms, lifting one's own limits, and the save synchronisation.
#include "base/result.h"
#include "cloud/api/client.h"
#include "protocol/account.h"
#include "protocol/api_error.h"
#include "protocol/save_sync.h"
#include "protocol/session.h"

namespace cloud::endpoints {

// GET "/health".
base::Result<protocol::Health> get_health(const api::CloudClient& client);
// POST "/auth/login"; a 401 is "Invalid username or password.".
base::Result<protocol::Session> post_auth_login(const api::CloudClient& client, const protocol::LoginRequest& body);
// POST "/auth/register".
base::Result<protocol::Session> post_auth_register(const api::CloudClient& client, const protocol::RegisterRequest& body);
// GET "/auth/me": confirms a saved session.
base::Result<protocol::Account> get_auth_me(const api::CloudClient& client);
// POST "/auth/logout" with the body null.
base::Status post_auth_logout(const api::CloudClient& client);
// GET "/auth/status".
base::Result<protocol::AccountStatus> get_auth_status(const api::CloudClient& client);
// POST "/auth/terms".
base::Status post_auth_terms(const api::CloudClient& client, const protocol::AcceptTermsRequest& body);
// POST "/auth/release" with the body null: the signed-in account lifts its own limits.
base::Status post_auth_release(const api::CloudClient& client);
// POST "/saves/sync".
base::Result<protocol::SyncSavesResponse> post_saves_sync(const api::CloudClient& client,
                                                          const protocol::SyncSavesRequest& body);

}  // namespace cloud::endpoints
