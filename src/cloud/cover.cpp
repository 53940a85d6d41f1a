#include "cloud/cover.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "base/url.h"
#include "cloud/api/server_url.h"
#include "http/perform.h"

namespace cloud {
namespace {

// Never destroyed: a cover thread may still be reading them while the program exits.
std::mutex& session_lock = *new std::mutex;
std::optional<api::CloudClient>& shared_session = *new std::optional<api::CloudClient>;
std::atomic<std::uint64_t> generation{0};

// An error body is never read; a picture is read up to 4 MiB.
std::size_t cover_cap(long status) { return status >= 400 ? 0 : kMaxCoverBytes; }

}  // namespace

void set_shared_session(std::string_view server, std::optional<std::string> token) {
    // Normalised outside the lock: the lock only guards the compare and the swap.
    auto normalised = api::normalize_server_url(server, std::move(token));
    if (!normalised) return;
    std::lock_guard lock(session_lock);
    if (shared_session == *normalised) return;
    shared_session = std::move(*normalised);
    generation.fetch_add(1);
}

std::uint64_t session_generation() { return generation.load(); }

CoverFetch fetch_revision_cover(std::string_view project_id, std::string_view revision_id) {
    std::optional<api::CloudClient> session;
    {
        std::lock_guard lock(session_lock);
        session = shared_session;
    }
    if (!session || project_id.empty() || revision_id.empty()) return {};
    http::Request request;
    // Each id is one segment: one holding "/", "..", "?" or "#" must not reach another path of
    // the server (or another server) with the token.
    request.url = fmt::format("{}/api/v1/projects/{}/revisions/{}/cover", session->server,
                              base::percent_encode_segment(project_id), base::percent_encode_segment(revision_id));
    if (session->token) request.headers.push_back("Authorization: Bearer " + *session->token);
    request.total_limit = std::chrono::seconds(kCoverTimeoutSeconds);
    request.follow_redirects = false;
    request.body_cap = &cover_cap;
    const auto response = http::perform(request);
    if (!response) return {};
    if (response->status >= 400) return {response->status == 404 ? CoverFetch::NoCover : CoverFetch::Failed, {}};
    if (!response->broken_off.empty()) return {};
    if (response->body.empty()) return {CoverFetch::NoCover, {}};
    return {CoverFetch::Image, std::vector<std::uint8_t>(response->body.begin(), response->body.end())};
}

}  // namespace cloud
