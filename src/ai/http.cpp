/*
 * Runs one blocking libcurl exchange and turns its outcome into a Response or a Failure. perform
 * sets up the handle and a Transfer on its own stack; libcurl then calls receive with pieces of
 * the body, which are either collected or cut into lines for on_line. The flags left in Transfer
 * let perform tell a requested stop and an overlong answer apart, since libcurl reports both as a
 * write error.
 */
#include "ai/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace ai::http {
namespace {

// Requests may start on several threads at once; call_once makes the others wait until the first
// has finished the initialization.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    std::string body;     // collected, or the unfinished line while streaming
    bool too_long = false;
    bool stopped = false;  // the line callback asked to stop
    bool streaming = false;
    bool status_known = false;
};

// Streams only answers below 400; an error answer is collected so its text can be shown.
bool decide_streaming(Transfer& t) {
    // Decided at the first piece of body, when the status line has already been read, and then
    // kept for the rest of the transfer.
    if (!t.status_known) {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        t.streaming = t.request->on_line && status > 0 && status < 400;
        t.status_known = true;
    }
    return t.streaming;
}

// Returning anything but the size received makes libcurl abort, so the reason must be noted in
// Transfer first.
size_t receive(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // While streaming, `body` holds only the unfinished line, so the limit applies to that line
    // plus the new piece, not to the whole stream.
    if (t.body.size() + n > t.request->max_body_bytes) {
        t.too_long = true;
        return 0;  // stops the transfer
    }
    t.body.append(data, n);
    if (!decide_streaming(t)) return n;
    size_t start = 0;
    // A line may span pieces: with "ab" kept and "c\r\nde" arriving, "abc" is handed over and "de"
    // stays for the next call.
    for (size_t end; (end = t.body.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(t.body.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!t.request->on_line(line)) {
            t.stopped = true;
            return 0;
        }
    }
    // Erased only after the loop, because the lines handed out are views into `body`; a callback
    // must copy what it wants to keep.
    t.body.erase(0, start);
    return n;
}

// 1500 ms becomes 2 s and 1 ms becomes 1 s. Rounding down could give 0, which turns libcurl's
// silence check off.
long seconds_rounded_up(std::chrono::milliseconds limit) { return long((limit.count() + 999) / 1000); }

std::unexpected<Failure> failure(std::string reason, bool unanswered = false) {
    return std::unexpected(Failure{std::move(reason), unanswered});
}

// A limit ran out after the request was sent and before any answer began.
bool unanswered(CURL* curl, CURLcode result, long status) {
    long sent = 0;
    // The connection, silence and total limits all end in the same timeout code; the count of
    // bytes sent shows whether the request ever went out.
    return result == CURLE_OPERATION_TIMEDOUT && status <= 0 &&
           curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0;
}

}  // namespace

std::expected<Response, Failure> perform(const Request& request) {
    global_init();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return failure("couldn't start a request");
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, &curl_slist_free_all);
    for (const std::string& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (!grown) return failure("couldn't start a request");
        // Appending to a non-empty list returns the same head, so ownership is released first;
        // reset alone would free the list it is about to hold.
        headers.release();
        headers.reset(grown);
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.curl = c;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which is not workable with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    if (request.follow_redirects) {
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (request.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
        // libcurl does not copy this body, so `request` must stay unchanged until the transfer
        // ends. The explicit size lets it contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Zero leaves the option unset, so libcurl's default connection timeout still applies.
    if (request.connect_limit.count() > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_limit.count()));
    if (request.total_limit.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.total_limit.count()));
    if (request.read_limit.count() > 0) {
        // Less than one byte a second for that long counts as silence.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds_rounded_up(request.read_limit));
    }
    if (request.buffer_bytes > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(request.buffer_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = curl_easy_perform(c);
    Response response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    // A write error after on_line returned false is a normal end, not a failure.
    const bool failed = transfer.too_long || (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.stopped));
    if (failed) {
        std::string reason = transfer.too_long ? "the answer was too long" : curl_easy_strerror(result);
        // Once a streaming request has a status, its caller may already have lines, so a break is
        // reported in broken_off beside that status instead of as a Failure.
        if (!request.on_line || response.status <= 0)
            return failure(std::move(reason), unanswered(c, result, response.status));
        response.broken_off = std::move(reason);
        if (transfer.streaming) transfer.body.clear();  // half a line is no line
        response.body = std::move(transfer.body);
        return response;
    }
    // A last line without a line end still counts.
    if (transfer.streaming && !transfer.stopped && !transfer.body.empty()) {
        std::string_view line = transfer.body;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The result is ignored because there is no transfer left to stop.
        request.on_line(line);
        transfer.body.clear();
    }
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace ai::http
