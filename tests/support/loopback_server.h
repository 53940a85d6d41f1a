#pragma once
// An HTTP server on 127.0.0.1 at a free port for one test: register handlers on server(),
// then start(); it stops when dropped. Given an httplib::SSLServer it speaks HTTPS.
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

class LoopbackServer {
public:
    LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), "http") {}
    explicit LoopbackServer(std::unique_ptr<httplib::SSLServer> tls) : LoopbackServer(std::move(tls), "https") {}
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // A stop before the loop runs would be missed, and the join would wait for ever.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

private:
    LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme)
        : server_(std::move(server)), scheme_(std::move(scheme)) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    }

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
};
