#pragma once
// A language-model service on 127.0.0.1 for the assistant's tests: POST "/messages" and
// "/chat/completions" answer with the scripted body, sent in chunks of a few bytes with short
// pauses, so lines arrive split, and can stop partway until the test lets it go on; every
// request's path, headers and body are recorded.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_server.h"

struct ScriptedAnswer {
    int status = 200;
    std::string body;
    bool drop_after_body = false;  // break the connection instead of ending the answer
    bool endless = false;          // after the body, repeat `body` until the client goes away
    std::size_t hold_at = std::string::npos;  // send no byte from here on until `release`
    httplib::Headers headers = {};            // sent besides the content type
};

struct RecordedRequest {
    std::string path;
    httplib::Headers headers;
    std::string body;
};

class StreamServer {
public:
    static constexpr std::size_t kChunkBytes = 7;

    explicit StreamServer(ScriptedAnswer answer = {}) : answer_(std::move(answer)) {
        for (const char* path : {"/messages", "/chat/completions"})
            loopback_.server().Post(path, [this](const httplib::Request& request, httplib::Response& response) {
                serve(request, response);
            });
        loopback_.start();
    }

    // The answers from now on; one with a `hold_at` holds there again until the next `release`.
    void answer_with(ScriptedAnswer answer) {
        std::lock_guard lock(lock_);
        answer_ = std::move(answer);
        ++generation_;
        holding_ = false;
        released_ = false;
    }
    std::vector<RecordedRequest> requests() {
        std::lock_guard lock(lock_);
        return requests_;
    }
    std::string url() const { return loopback_.url(); }
    // Whether an answer has stopped at its `hold_at`, and letting it go on.
    bool holding() const { return holding_; }
    void release() { released_ = true; }
    std::atomic<int> lines_sent_after_body{0};

private:
    void serve(const httplib::Request& request, httplib::Response& response) {
        ScriptedAnswer answer;
        int generation = 0;
        {
            std::lock_guard lock(lock_);
            requests_.push_back({request.path, request.headers, request.body});
            answer = answer_;
            generation = generation_;
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, answer, generation, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                if (sent == answer.hold_at && !released_) {
                    // An answer of an earlier `answer_with`, left hanging, says nothing of the new one.
                    if (generation == generation_) holding_ = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    return true;
                }
                if (sent < answer.body.size()) {
                    const std::size_t end = sent < answer.hold_at ? answer.hold_at : answer.body.size();
                    const std::size_t n = std::min({kChunkBytes, answer.body.size() - sent, end - sent});
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (!sink.write(answer.body.data() + sent, n)) return false;
                    sent += n;
                    return true;
                }
                if (answer.endless) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    ++lines_sent_after_body;
                    return sink.write(answer.body.data(), answer.body.size());
                }
                if (answer.drop_after_body) return false;
                sink.done();
                return true;
            });
    }

    std::mutex lock_;
    ScriptedAnswer answer_;
    std::vector<RecordedRequest> requests_;
    std::atomic<bool> holding_{false}, released_{false};
    std::atomic<int> generation_{0};
    LoopbackServer loopback_;  // last: it stops, and its handlers end, before the rest goes
};
