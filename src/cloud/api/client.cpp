#include "cloud/api/client.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "http/perform.h"
#include "base/redact.h"
#include "base/url.h"
#include "protocol/api_error.h"
#include "sys/log.h"

namespace cloud::api {
namespace {

std::atomic<std::chrono::milliseconds::rep> deadline_ms{30'000};

// One byte past the limit tells "exactly 24 MiB" from "longer" without reading further.
std::size_t body_cap(long status) { return status >= 400 ? kErrorBodyBytes : kMaxResponseBytes + 1; }

std::string refusal(long status, std::string_view path, std::string_view body) {
    // A 401 means wrong credentials only for the sign-in itself; anywhere else the session is
    // gone, and the client state forgets it on seeing "Session expired".
    if (status == 401) return path == "/auth/login" ? "Invalid username or password." : "Session expired. Sign in again.";
    return protocol::api_failure_text(int(status), body);
}

}  // namespace

bool breaks_a_header(std::string_view token) {
    return std::ranges::any_of(token, [](char c) { return c < 0x20 || c == 0x7f; });
}

std::string invalid_server_response(std::string_view reader_message) {
    return fmt::format("Invalid server response: {}", sys::log_name(reader_message));
}

std::string server_text(std::string_view text, const std::optional<std::string>& token) {
    if (!token) return sys::log_name(text);
    // A server may quote the token back URL-encoded, in either case of hex digits.
    const std::string upper = base::percent_encode_segment(*token);
    std::string lower = upper;
    for (size_t at = lower.find('%'); at != std::string::npos; at = lower.find('%', at + 1))
        for (size_t digit = at + 1; digit < at + 3 && digit < lower.size(); ++digit)
            lower[digit] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[digit])));
    std::string out = base::without_credential(text, *token);
    for (const std::string& encoded : {upper, lower})
        if (encoded != *token) out = base::without_credential(out, encoded);
    return sys::log_name(out);
}

void set_request_deadline_for_tests(std::chrono::milliseconds deadline) { deadline_ms = deadline.count(); }

namespace detail {

namespace {

base::Result<Answer> exchange_raw(const CloudClient& client, std::string_view method, std::string_view path,
                                  std::optional<std::string> body) {
    if (client.token && breaks_a_header(*client.token))
        return base::fail(invalid_server_response("the session token holds a control character"));
    http::Request request;
    request.method = std::string(method);
    request.url = fmt::format("{}/api/v1{}", client.server, path);
    // "Authorization" goes before "Content-Type"; the client adds its own headers after both.
    if (client.token) request.headers.push_back("Authorization: Bearer " + *client.token);
    if (body) {
        request.headers.push_back("Content-Type: application/json");
        request.body = std::move(*body);
    }
    request.total_limit = std::chrono::milliseconds(deadline_ms.load());
    request.follow_redirects = false;
    request.body_cap = &body_cap;
    auto response = http::perform(request);
    if (!response) return base::fail(fmt::format("Could not connect: {}: {}", request.url, response.error().reason));
    // An error body that broke off is read as far as it came.
    if (response->status >= 400) return base::fail(refusal(response->status, path, response->body));
    if (response->status == 204) return Answer{204, {}};
    if (!response->broken_off.empty()) return base::fail(std::move(response->broken_off));
    if (response->body.size() > kMaxResponseBytes) return base::fail("Server response exceeds the package limit");
    return Answer{response->status, std::move(response->body)};
}

}  // namespace

base::Result<Answer> exchange(const CloudClient& client, std::string_view method, std::string_view path,
                              std::optional<std::string> body) {
    auto answer = exchange_raw(client, method, path, std::move(body));
    if (!answer) return base::fail(server_text(answer.error(), client.token));
    return answer;
}

}  // namespace detail

base::Result<protocol::Nothing> post_empty(const CloudClient& client, std::string_view path) {
    const auto answer = TRY(detail::exchange(client, "POST", path, std::string("null")));
    return detail::read_answer<protocol::Nothing>(answer);
}

}  // namespace cloud::api
