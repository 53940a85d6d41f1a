#pragma once
// A server on 127.0.0.1 that answers every connection with the same bytes, written as they
// are (so a test can send a malformed head), after reading the request's head and its
// Content-Length of body; the last request is kept byte for byte, headers in their order.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

class RawHttpServer {
public:
    explicit RawHttpServer(std::string answer) : answer_(std::move(answer)) {
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHttpServer() {
        stopping_ = true;
        thread_.join();
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url() const { return listener_.url(); }
    std::string last_request() {
        std::lock_guard lock(lock_);
        return last_request_;
    }

private:
    // Waits in short steps so that the destructor is noticed.
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stopping_)
            if (::poll(&p, 1, 20) > 0) return true;
        return false;
    }

    void serve() {
        while (readable(listener_.fd())) {
            const int client = ::accept(listener_.fd(), nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            while (!complete(request) && readable(client)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, size_t(n));
            }
            {
                std::lock_guard lock(lock_);
                last_request_ = request;
            }
            // A client that went away early is no failure of the server.
            (void)::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    static bool complete(const std::string& request) {
        const size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t body = 0;
        const std::string name = "\r\nContent-Length: ";
        if (const size_t at = request.find(name); at != std::string::npos && at < end)
            body = std::stoul(request.substr(at + name.size()));
        return request.size() >= end + 4 + body;
    }

    std::string answer_;
    LoopbackListener listener_{8};
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::string last_request_;
    std::thread thread_;
};

// Heads past the header limit: one line too long for the client, and many lines too many.
inline std::vector<std::string> heads_over_the_limit() {
    std::string many = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 4000; ++i) many += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f') + "\r\n";
    return {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(50u << 20, 'b') + "\r\nContent-Length: 2\r\n\r\n{}",
            many + "Content-Length: 2\r\n\r\n{}"};
}
inline constexpr const char* kHeadLimitReason = "the response headers are over the limit (100 KiB a line, 256 KiB in all)";
