#pragma once
// The Morvic server's side for cloud tests, and the object storage's: every GET, HEAD, POST
// and PUT on a LoopbackServer (plain or HTTPS) is recorded (method, path, query, headers and
// the exact body bytes) and answered by the route of its method and path when one is set, else
// with the next scripted reply, or the standing one when none is queued. A HEAD is answered
// with the reply's head alone.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loopback_server.h"

struct ScriptedReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::string content_type = "application/json";
    // When set, the body goes out with its length in pieces of this many bytes.
    std::size_t chunk_bytes = 0;
    // After this many body bytes, nothing is sent for `stall` (the body promised in full).
    std::optional<std::size_t> stall_after{};
    std::chrono::milliseconds stall{0};
    // The body over and over, without a length, until the client goes away.
    bool endless = false;
    // At `stall_after`, once the stall is over, the connection breaks instead of going on.
    bool break_at_stall = false;
};

struct SeenRequest {
    std::string method;
    std::string path;                  // as sent, still escaped
    std::optional<std::string> query;  // as sent, without "?"
    httplib::Headers headers;          // by name: the server's parser keeps no order across names
    std::string body;

    std::optional<std::string> header(const std::string& name) const {
        if (auto it = headers.find(name); it != headers.end()) return it->second;
        return std::nullopt;
    }
};

class ApiServer {
public:
    ApiServer() : ApiServer(std::make_unique<LoopbackServer>()) {}
    explicit ApiServer(std::unique_ptr<httplib::SSLServer> tls) : ApiServer(std::make_unique<LoopbackServer>(std::move(tls))) {}
    ~ApiServer() {
        {
            std::lock_guard lock(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        loopback_.reset();
    }

    void reply(ScriptedReply reply) {
        std::lock_guard lock(lock_);
        standing_ = std::move(reply);
    }
    void reply_next(ScriptedReply reply) {
        std::lock_guard lock(lock_);
        queued_.push_back(std::move(reply));
    }
    // Requests of `method` to `path` (as sent, without the query) get these replies in turn,
    // the last one from then on, whatever is queued.
    void route(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
        std::lock_guard lock(lock_);
        routes_[method + " " + path] = std::deque<ScriptedReply>(replies.begin(), replies.end());
    }
    std::vector<SeenRequest> requests() {
        std::lock_guard lock(lock_);
        return seen_;
    }
    std::string url() const { return loopback_->url(); }

private:
    explicit ApiServer(std::unique_ptr<LoopbackServer> loopback) : loopback_(std::move(loopback)) {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        };
        loopback_->server().Get(".*", handler);
        loopback_->server().Post(".*", handler);
        loopback_->server().Put(".*", handler);
        loopback_->start();
    }

    void serve(const httplib::Request& request, httplib::Response& response) {
        ScriptedReply reply;
        {
            std::lock_guard lock(lock_);
            SeenRequest seen{request.method, request.target, std::nullopt, request.headers, request.body};
            if (const size_t question = seen.path.find('?'); question != std::string::npos) {
                seen.query = seen.path.substr(question + 1);
                seen.path.resize(question);
            }
            const auto route = routes_.find(seen.method + " " + seen.path);
            seen_.push_back(std::move(seen));
            if (route != routes_.end() && !route->second.empty()) {
                reply = route->second.front();
                if (route->second.size() > 1) route->second.pop_front();
            } else if (!queued_.empty()) {
                reply = std::move(queued_.front());
                queued_.pop_front();
            } else {
                reply = standing_;
            }
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (reply.endless) {
            response.set_chunked_content_provider(reply.content_type, [this, body = reply.body](std::size_t, httplib::DataSink& sink) {
                return !stopping_ && sink.write(body.data(), body.size());
            });
            return;
        }
        if (!reply.chunk_bytes && !reply.stall_after) {
            if (!reply.body.empty()) response.set_content(reply.body, reply.content_type);
            return;
        }
        const std::size_t size = reply.body.size();
        response.set_content_provider(
            size, reply.content_type,
            [this, reply = std::move(reply), stalled = false](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
                const std::size_t stall_at = reply.stall_after.value_or(reply.body.size());
                if (offset == stall_at && !stalled) {
                    stalled = true;
                    std::unique_lock lock(lock_);
                    wake_.wait_for(lock, reply.stall, [this] { return stopping_.load(); });
                    if (stopping_ || reply.break_at_stall) return false;
                }
                std::size_t end = reply.body.size();
                if (reply.chunk_bytes) end = std::min(end, offset + reply.chunk_bytes);
                if (offset < stall_at) end = std::min(end, stall_at);
                return sink.write(reply.body.data() + offset, end - offset);
            });
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    ScriptedReply standing_;
    std::deque<ScriptedReply> queued_;
    std::map<std::string, std::deque<ScriptedReply>> routes_;
    std::vector<SeenRequest> seen_;
    std::unique_ptr<LoopbackServer> loopback_;  // last: it stops before the state above goes
};
