#pragma once
// The assistant's blocking HTTP client over libcurl: one request per call, with a limit for
// the connection, one for any silence while reading and one for the whole exchange. A server
// that cannot be reached is an error; an answer of any status is a response, so the body of a
// 400 can still be read. Redirects are never followed unless a request asks for it: a request
// that carries a key must not hand it on to another host.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ai::http {

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;                   // sent when not empty
    std::chrono::milliseconds connect_limit{0};  // 0: no limit of its own
    std::chrono::milliseconds read_limit{0};     // the longest silence while reading; 0: none
    std::chrono::milliseconds total_limit{0};    // 0: none
    std::size_t max_body_bytes = 16u << 20;      // a longer answer is a failure
    std::size_t buffer_bytes = 0;                // the size of each read from the connection; 0: the client's
    bool follow_redirects = false;
    // When set, an answer below 400 is handed over line by line (without its line end) as it
    // arrives instead of being collected; returning false stops the transfer.
    std::function<bool(std::string_view line)> on_line;
};

struct Response {
    long status = 0;
    std::string body;
    // A request with `on_line` whose answer broke off after its head: the transport's reason.
    // Only what arrived as whole lines was handed over.
    std::string broken_off;
};

// Why no answer could be had.
struct Failure {
    std::string reason;  // the transport's
    // The request went out but no answer began within a limit: the server is there and
    // silent, which is not the same as one that cannot be reached.
    bool unanswered = false;
};

// Fails when no answer could be had, or when one without `on_line` was cut short.
std::expected<Response, Failure> perform(const Request& request);

}  // namespace ai::http
