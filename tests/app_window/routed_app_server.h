#pragma once
// A loopback server for the window runs that sign in: it answers by path, as the real one does
// whatever order the app asks in, with the lists of an account that has nothing on it, and with
// the answers a test adds (by "METHOD path" or by path); anything else is a 404. Every request's
// method and path is recorded.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_server.h"

class RoutedAppServer {
public:
    explicit RoutedAppServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
        server_.server().Post(".*", [this](const httplib::Request& q, httplib::Response& r) { answer(q, r); });
        server_.server().Get(".*", [this](const httplib::Request& q, httplib::Response& r) { answer(q, r); });
        server_.start();
    }
    std::string url() const { return server_.url(); }
    std::vector<std::string> seen() {
        std::lock_guard lock(lock_);
        return seen_;
    }
    bool wait_for(const std::string& line, std::chrono::seconds limit) {
        for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
            for (const std::string& s : seen())
                if (s == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(lock_);
            seen_.push_back(request.method + " " + request.path);
        }
        static const std::map<std::string, std::string> kEmptyAccount = {
            {"/api/v1/health", R"({"status":"ok","protocol_version":24})"},
            {"/api/v1/projects", "[]"},
            {"/api/v1/mods", "[]"},
            {"/api/v1/namespaces", R"(["ada"])"},
            {"/api/v1/auth/status",
             R"({"limited":false,"online":true,"can_release":true,"terms":{"current":"t1","accepted":"t1"}})"},
            {"/api/v1/family", "[]"},
            {"/api/v1/friends", R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[],"children":[]})"},
            {"/api/v1/groups", "[]"},
            {"/api/v1/publish-requests", "[]"},
            {"/api/v1/blocks", "[]"},
            {"/api/v1/contacts/publisher", "null"},
            {"/api/v1/contacts/namespace", "{}"},
        };
        for (const auto* table : {&answers_, &kEmptyAccount})
            for (const std::string& key : {request.method + " " + request.path, request.path})
                if (const auto it = table->find(key); it != table->end()) {
                    response.set_content(it->second, "application/json");
                    return;
                }
        response.status = 404;
        response.set_content(R"({"error":"not here"})", "application/json");
    }

    const std::map<std::string, std::string> answers_;
    LoopbackServer server_;
    std::mutex lock_;
    std::vector<std::string> seen_;
};
