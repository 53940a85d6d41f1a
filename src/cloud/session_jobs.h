#pragma once
// The jobs of the session and of the refresh, each made from its inputs as a CloudJob for
// CloudState::start_job (or the background starter), and the worker-side refresh itself.
// The state-side operations (start_refresh, refresh, forget_session, switch_server) are
// members of CloudState, defined in session_jobs.cpp.
#include <cstdint>
#include <string>

#include "cloud/api/client.h"
#include "cloud/cloud_state.h"
#include "protocol/release.h"

namespace cloud {

// POST "/auth/login" without a token: SignedIn.
CloudJob job_sign_in(std::string username, std::string password);
// POST "/auth/register" without a token: SignedIn.
CloudJob job_register(std::string username, std::string password, std::int32_t birth_year, std::uint32_t birth_month,
                      std::string terms);
// POST "/auth/logout": SignedOut.
CloudJob job_sign_out();
// GET "/auth/me": Me.
CloudJob job_check_session();
// GET "/health": Health, or "Couldn't reach {}: {}".
CloudJob job_health();
// The full refresh: Refreshed.
CloudJob job_refresh(protocol::RecommendFilters filters);
// The health check, then the catalogue alone: Mods.
CloudJob job_refresh_mods(protocol::RecommendFilters filters);
// POST "/auth/release": Saved.
CloudJob job_lift_own_limits();
// POST "/auth/terms": Saved.
CloudJob job_accept_terms(std::string version);

// On the worker: the health check (its failure ignored), then the nine lists in order; the
// first failing request ends it with its text and nothing gathered so far.
CloudEvent refresh(const api::CloudClient& client, const protocol::RecommendFilters& filters);
// GET "/health"; on success the server's trusted namespaces become the process's.
void check_health(const api::CloudClient& client);

// The secret-store key of the session kept for `server`: formed from the normalised URL
// (the text as given when it does not normalise), so that "https://x.test/" and
// "https://x.test" share one credential.
std::string credential_key(std::string_view server);
// Removes the credential kept for the state's server; a store error is dropped.
void remove_credential(const CloudState& state);

}  // namespace cloud
