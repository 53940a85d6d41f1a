#pragma once
// The blocking HTTP client over libcurl that every request of the application goes through
// (the assistant, the cloud API, cover pictures, the room client's HTTP calls): one request
// per call on a connection of its own, with a limit for the connection, one for any silence
// while reading and one for the whole exchange. A server that cannot be reached is an error;
// an answer of any status is a response, so the body of a 400 can still be read. Redirects
// are never followed unless a request asks for it: a request that carries a key must not
// hand it on to another host.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// Fills `into` with up to `room` bytes of a streamed request body and answers how many it
// wrote (0 at the end), or nothing when the body cannot be read, which ends the request.
using BodySource = std::function<std::optional<std::size_t>(char* into, std::size_t room)>;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value", sent in this order
    std::string body;                   // sent when not empty
    // When set, the body is read from here while it is sent, in place of `body`, so that it
    // never has to be held whole: `body_source_bytes` bytes in all, announced by the caller's
    // own "Content-Length" header.
    BodySource body_source;
    std::uint64_t body_source_bytes = 0;
    std::chrono::milliseconds connect_limit{0};  // 0: no limit of its own
    std::chrono::milliseconds read_limit{0};     // the longest silence while reading; 0: none
    std::chrono::milliseconds total_limit{0};    // 0: none
    std::size_t max_body_bytes = 16u << 20;      // a longer answer is a failure
    std::size_t buffer_bytes = 0;                // the size of each read from the connection; 0: the client's
    bool follow_redirects = false;
    // Room made for the body of an answer below 400 once its head has arrived, when the caller
    // knows its size, so a large body is not copied as it grows.
    std::size_t reserve_bytes = 0;
    // When set, an answer below 300 is handed over line by line (without its line end) as it
    // arrives instead of being collected; returning false stops the transfer.
    std::function<bool(std::string_view line)> on_line;
    // When set, used instead of `max_body_bytes`: how much of the body to keep, chosen from
    // the status once the head has arrived. Reaching it ends the transfer without a failure
    // (`Response::capped`), so a caller can tell "more than N" from a broken answer.
    std::function<std::size_t(long status)> body_cap;
};

struct Response {
    long status = 0;
    std::string body;
    // A request with `on_line` or `body_cap` whose answer broke off after its head: the
    // transport's reason ("timed out reading response" for a passed limit). Only what
    // arrived is kept (for `on_line`, only whole lines were handed over).
    std::string broken_off;
    bool capped = false;  // the body reached `body_cap` and the rest was not read
    std::int64_t retry_after = 0;  // the seconds a Retry-After header asks to wait, 0 without one
};

// Why no answer could be had.
struct Failure {
    std::string reason;  // the transport's: its kind and cause
    // The request went out but no answer began within a limit: the server is there and
    // silent, which is not the same as one that cannot be reached.
    bool unanswered = false;
};

// Fails when no whole response head arrived (a head over the header limit is one, and says
// so), or when an answer without `on_line` or `body_cap` was cut short.
std::expected<Response, Failure> perform(const Request& request);

// Tests only, never reachable from files or variables: from now on the certificates of
// HTTPS servers are checked against this PEM text alone, so a test's own authority is
// trusted. An empty text restores the system's store.
void trust_only_ca_for_tests(std::string pem);

}  // namespace http
