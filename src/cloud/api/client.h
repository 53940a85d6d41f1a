#pragma once
// The one request function through which every call to the Morvic server's JSON API goes,
// in its four shapes. A call opens its own connection, follows no redirect, must finish
// within 30 seconds, reads at most 24 MiB (4096 bytes of an error), keeps nothing
// afterwards, and ends in the response value or one sentence for the user. The token is a
// credential: it travels only in the "Authorization" header, never in a log line or sentence.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "protocol/json.h"

namespace cloud::api {

// Made by normalize_server_url (cloud/api/server_url.h); each job copies its own.
struct CloudClient {
    std::string server;                // an origin: scheme, "://", host, ":port" unless default; no "/"
    std::optional<std::string> token;  // presence alone sends "Authorization", even when empty
    bool operator==(const CloudClient&) const = default;
};

inline constexpr std::size_t kMaxResponseBytes = 25'165'824;  // 24 MiB
inline constexpr std::size_t kErrorBodyBytes = 4096;

// Whether `token` holds a byte that could end or split the header line it is put in: a
// control character. A server that issues such a token answers badly, and a client that
// holds one (from the secret store, or a grant) sends no request with it.
bool breaks_a_header(std::string_view token);

// "Invalid server response: {}" with the JSON reader's "{} at line {} column {}" message,
// which may quote the server's bytes and so is shown as server_text.
std::string invalid_server_response(std::string_view reader_message);

// A server's words as the terminal, the log, a status line and a mod may get them: the token
// (any the client sent), as it is or URL-encoded, as "[key]", and control characters, line
// breaks, bidirectional overrides and invisible characters escaped as the log escapes names,
// so the server can neither drive the terminal nor start a line of its own. Text without them comes back unchanged, so applying it twice
// changes nothing.
std::string server_text(std::string_view text, const std::optional<std::string>& token);

// Tests only, never reachable from files or variables: the whole-exchange deadline of every
// later call (30 seconds unless set).
void set_request_deadline_for_tests(std::chrono::milliseconds deadline);

namespace detail {

// A response below 400 whose body was read in full (none for 204); every other outcome has
// already become its sentence.
struct Answer {
    long status = 0;
    std::string body;
};

// `body`: compact JSON sent with "Content-Type: application/json", or none at all.
base::Result<Answer> exchange(const CloudClient& client, std::string_view method, std::string_view path,
                              std::optional<std::string> body);

template <typename T>
base::Result<T> read_answer(const Answer& answer) {
    // 204 has no body to read: it answers whatever can be read from null, and the reader's
    // own message (no prefix) says why anything else cannot.
    if (answer.status == 204) return protocol::from_json<T>("null");
    auto value = protocol::from_json<T>(answer.body);
    if (!value) return base::fail(invalid_server_response(value.error()));
    return value;
}

template <typename B>
std::string write_body(const B& body) {
    std::string out;
    out.reserve(128);
    protocol::serialize(out, body);
    return out;
}

}  // namespace detail

// GET, no body and no "Content-Type".
template <typename T>
base::Result<T> api_get(const CloudClient& client, std::string_view path) {
    const auto answer = TRY(detail::exchange(client, "GET", path, std::nullopt));
    return detail::read_answer<T>(answer);
}

// POST with the body's compact JSON.
template <typename T, typename B>
base::Result<T> api_post(const CloudClient& client, std::string_view path, const B& body) {
    const auto answer = TRY(detail::exchange(client, "POST", path, detail::write_body(body)));
    return detail::read_answer<T>(answer);
}

// The given method, with the body's compact JSON when `body` is given, else nothing at all.
template <typename T, typename B = protocol::Nothing>
base::Result<T> api_request(const CloudClient& client, std::string_view method, std::string_view path,
                            const B* body = nullptr) {
    std::optional<std::string> json;
    if (body) json = detail::write_body(*body);
    const auto answer = TRY(detail::exchange(client, method, path, std::move(json)));
    return detail::read_answer<T>(answer);
}

// POST with the four bytes null; expects nothing back.
base::Result<protocol::Nothing> post_empty(const CloudClient& client, std::string_view path);

}  // namespace cloud::api
