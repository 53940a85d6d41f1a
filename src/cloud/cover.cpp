#include "cloud/cover.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "base/url.h"

namespace cloud {
namespace {

struct Session {
    std::string server;
    std::optional<std::string> token;
};

// Never destroyed: a cover thread may still be reading them while the program exits.
std::mutex& session_lock = *new std::mutex;
Session& shared_session = *new Session;
std::atomic<std::uint64_t> generation{0};

struct Body {
    std::vector<std::uint8_t> bytes;
    bool capped = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const size_t n = size * count;
    const size_t room = kMaxCoverBytes - body.bytes.size();
    body.bytes.insert(body.bytes.end(), data, data + std::min(n, room));
    if (n > room) {
        // Only the first 4 MiB are read; stopping here ends the transfer.
        body.capped = true;
        return 0;
    }
    return n;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void set_shared_session(std::string_view server, std::optional<std::string> token) {
    while (server.ends_with('/')) server.remove_suffix(1);
    {
        std::lock_guard lock(session_lock);
        shared_session = {std::string(server), std::move(token)};
    }
    generation.fetch_add(1);
}

std::uint64_t session_generation() { return generation.load(); }

CoverAnswer fetch_revision_cover(std::string_view project_id, std::string_view revision_id) {
    Session session;
    {
        std::lock_guard lock(session_lock);
        session = shared_session;
    }
    if (session.server.empty()) return {};
    global_init();
    // Both ids are escaped: one holding "/", "..", "?" or "#" must not reach another path of
    // the server (or another server) with the token.
    const std::string url = fmt::format("{}/api/v1/projects/{}/revisions/{}/cover", session.server,
                                        base::percent_encode_segment(project_id),
                                        base::percent_encode_segment(revision_id));
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, &curl_slist_free_all);
    if (session.token) {
        const std::string auth = "Authorization: Bearer " + *session.token;
        headers.reset(curl_slist_append(nullptr, auth.c_str()));
    }
    Body body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kCoverTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status == 404) return {CoverAnswer::Kind::NoCover, {}};
    if (status < 200 || status > 299) return {};
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.capped)) return {};
    if (body.bytes.empty()) return {CoverAnswer::Kind::NoCover, {}};
    return {CoverAnswer::Kind::Bytes, std::move(body.bytes)};
}

}  // namespace cloud
