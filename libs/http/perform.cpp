#include "http/perform.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace http {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Never destroyed: a request thread may still read it while the program exits.
struct TestAuthority {
    std::mutex lock;
    std::string pem;
};
TestAuthority& test_authority = *new TestAuthority;

// libcurl takes a header line of at most CURL_MAX_HTTP_HEADER bytes and reports a longer one
// as having run out of memory; a whole head is held to this limit of our own, below libcurl's.
constexpr std::size_t kHeadBytes = 256 * 1024;

std::string head_limit_reason() {
    return fmt::format("the response headers are over the limit ({} KiB a line, {} KiB in all)",
                       CURL_MAX_HTTP_HEADER / 1024, kHeadBytes / 1024);
}

struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    std::string body;     // collected, or the unfinished line while streaming
    std::size_t head_bytes = 0;  // of the head being read
    bool head_too_large = false;
    bool head_complete = false;  // the final (non-1xx) head ended with its blank line
    long status = 0;
    std::optional<std::size_t> cap;
    bool capped = false;
    bool too_long = false;
    bool stopped = false;  // the line callback asked to stop
    bool streaming = false;
};

// Notes the end of the final head: its status decides whether lines are streamed and how
// much of the body is kept.
size_t receive_head(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    t.head_bytes += line.size();
    if (t.head_bytes > kHeadBytes) {
        t.head_too_large = true;
        return 0;  // stops the transfer
    }
    if (line != "\r\n" && line != "\n") return size * count;
    t.head_bytes = 0;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // A 100 Continue has a head of its own before the real one.
    if (status >= 200) {
        t.head_complete = true;
        t.status = status;
        // Streams only successful answers; an error's or a redirect's body is collected, so
        // that its text can be shown and a redirect is never read as the answer.
        t.streaming = t.request->on_line && status < 300;
        if (t.request->body_cap) t.cap = t.request->body_cap(status);
        if (status < 400 && !t.streaming)
            t.body.reserve(std::min(t.request->reserve_bytes, t.cap.value_or(t.request->max_body_bytes)));
    }
    return size * count;
}

// Hands complete lines to `on_line`, keeping the unfinished one; false when it asked to stop.
bool hand_over_lines(Transfer& t) {
    size_t start = 0;
    for (size_t end; (end = t.body.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(t.body.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!t.request->on_line(line)) {
            t.stopped = true;
            return false;
        }
    }
    t.body.erase(0, start);
    return true;
}

size_t receive(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.cap) {
        const size_t room = *t.cap - std::min(*t.cap, t.body.size());
        t.body.append(data, std::min(n, room));
        if (n > room) {
            t.capped = true;
            return 0;  // stops the transfer
        }
    } else if (t.body.size() + n > t.request->max_body_bytes) {
        t.too_long = true;
        return 0;
    } else {
        t.body.append(data, n);
    }
    if (t.streaming && !hand_over_lines(t)) return 0;
    return n;
}

size_t send_body(char* into, size_t size, size_t count, void* user) {
    const auto& source = *static_cast<const BodySource*>(user);
    const std::optional<std::size_t> written = source(into, size * count);
    return written ? *written : CURL_READFUNC_ABORT;
}

std::unexpected<Failure> failure(std::string reason, bool unanswered = false) {
    return std::unexpected(Failure{std::move(reason), unanswered});
}

// A limit ran out after the request was sent and before any answer began.
bool unanswered(CURL* curl, CURLcode result) {
    long sent = 0;
    return result == CURLE_OPERATION_TIMEDOUT && curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK &&
           sent > 0;
}

long seconds_rounded_up(std::chrono::milliseconds limit) { return long((limit.count() + 999) / 1000); }

// libcurl's short name of the failure, with its own detail (host, port, cause) when it has one.
std::string no_answer_reason(CURLcode result, const char* detail) {
    const std::string kind = curl_easy_strerror(result);
    if (detail[0] == '\0' || kind == detail) return kind;
    return fmt::format("{} ({})", kind, detail);
}

std::string broken_off_reason(const Transfer& t, CURLcode result) {
    if (t.too_long) return "the answer was too long";
    if (result == CURLE_OPERATION_TIMEDOUT) return "timed out reading response";
    return curl_easy_strerror(result);
}

}  // namespace

void trust_only_ca_for_tests(std::string pem) {
    std::lock_guard lock(test_authority.lock);
    test_authority.pem = std::move(pem);
}

std::expected<Response, Failure> perform(const Request& request) {
    global_init();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return failure("couldn't start a request");
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, &curl_slist_free_all);
    std::vector<std::string> lines = request.headers;
    // A POST without a body says so; without a length a server may wait for the connection
    // to close, or refuse the request.
    if (request.body.empty() && !request.body_source && request.method != "GET" && request.method != "HEAD")
        lines.push_back("Content-Length: 0");
    for (const std::string& header : lines) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (!grown) return failure("couldn't start a request");
        headers.release();
        headers.reset(grown);
    }
    Transfer transfer;
    transfer.request = &request;
    transfer.curl = c;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    if (request.follow_redirects) {
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    // A HEAD answer announces a length but sends no body; without NOBODY the client would
    // wait for one until a limit ran out.
    if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body_source) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &send_body);
        curl_easy_setopt(c, CURLOPT_READDATA, static_cast<void*>(const_cast<BodySource*>(&request.body_source)));
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(request.body_source_bytes));
    } else if (!request.body.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.connect_limit.count() > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_limit.count()));
    if (request.total_limit.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.total_limit.count()));
    if (request.read_limit.count() > 0) {
        // Less than one byte a second for that long counts as silence.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds_rounded_up(request.read_limit));
    }
    if (request.buffer_bytes > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(request.buffer_bytes));
    std::string authority;
    {
        std::lock_guard lock(test_authority.lock);
        authority = test_authority.pem;
    }
    curl_blob authority_blob{authority.data(), authority.size(), CURL_BLOB_NOCOPY};
    if (!authority.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &authority_blob);
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &receive_head);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    const CURLcode result = curl_easy_perform(c);
    if (!transfer.head_complete) {
        if (transfer.head_too_large || result == CURLE_OUT_OF_MEMORY) return failure(head_limit_reason());
        return failure(no_answer_reason(result, detail), unanswered(c, result));
    }
    Response response;
    response.status = transfer.status;
    response.capped = transfer.capped;
    curl_off_t retry_after = 0;  // read by curl from a number of seconds or a date
    if (curl_easy_getinfo(c, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0)
        response.retry_after = std::int64_t(retry_after);
    const bool stopped_on_purpose = result == CURLE_WRITE_ERROR && (transfer.stopped || transfer.capped);
    if (result != CURLE_OK && !stopped_on_purpose) {
        std::string reason = broken_off_reason(transfer, result);
        if (!request.on_line && !request.body_cap) return failure(std::move(reason));
        response.broken_off = std::move(reason);
        if (transfer.streaming) transfer.body.clear();  // half a line is no line
        response.body = std::move(transfer.body);
        return response;
    }
    // A last line without a line end still counts.
    if (transfer.streaming && !transfer.stopped && !transfer.body.empty()) {
        std::string_view line = transfer.body;
        if (line.ends_with('\r')) line.remove_suffix(1);
        request.on_line(line);
        transfer.body.clear();
    }
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace http
