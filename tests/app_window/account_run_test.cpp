// Signing in through the running app with real X input: the menu button, "Sign in", the two
// fields and the form's "Sign in"; the server sees the sign-in and the Account window then
// shows the account's pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_runs.h"
#include "live_app.h"
#include "loopback_server.h"
#include "private_home.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

// A server that answers by path, as the real one does whatever order the app asks in, and
// records each request's method and path.
class RoutedServer {
public:
    RoutedServer() {
        server_.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
        server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            answer(request, response);
        });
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
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(lock_);
            seen_.push_back(request.method + " " + request.path);
        }
        static const std::map<std::string, std::string> kAnswers = {
            {"/api/v1/auth/login", R"({"token":"tok-1","account":{"id":"a1","username":"ada"},"expires_at":99})"},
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
        if (const auto it = kAnswers.find(request.path); it != kAnswers.end()) {
            response.set_content(it->second, "application/json");
            return;
        }
        response.status = 404;
        response.set_content(R"({"error":"not here"})", "application/json");
    }

    LoopbackServer server_;
    std::mutex lock_;
    std::vector<std::string> seen_;
};

// The newest picture F12 wrote into the saves folder.
std::filesystem::path wait_for_screenshot(const TempFolder& data) {
    for (int tries = 0; tries < 100; ++tries) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data / "saves", error))
            if (entry.path().extension() == ".png" && entry.file_size(error) > 0) {
                std::this_thread::sleep_for(500ms);  // written whole by now
                return entry.path();
            }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

}  // namespace

TEST(AccountRun, SigningInFromTheMenuShowsTheAccount) {
    PrivateHome home;
    TempFolder data;
    write_mods(data, "pub fn init() { println!(\"ready\"); }\n");
    RoutedServer server;
    LiveApp app(data, "800x600", {{"MORVIC_SERVER_URL", server.url()}});
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());
    app.settle();

    // Each window is given time to appear before it is clicked, however slowly frames come.
    app.at(766, 32);  // the menu button, 12 points in from the top-right corner
    LiveApp::xdotool("click 1");
    app.settle(1000ms);
    app.at(400, 319);  // "Sign in" in the menu
    LiveApp::xdotool("click 1");
    app.settle(1000ms);
    app.at(400, 248);  // the username field
    LiveApp::xdotool("click 1");
    LiveApp::xdotool("type ada");
    app.at(400, 288);  // the password field
    LiveApp::xdotool("click 1");
    LiveApp::xdotool("type secret-word");
    app.at(218, 328);  // the form's "Sign in"
    LiveApp::xdotool("click 1");
    ASSERT_TRUE(server.wait_for("POST /api/v1/auth/login", 20s)) << testing::PrintToString(server.seen());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 20s)) << testing::PrintToString(server.seen());
    app.at(20, 580);  // out of the way of every button
    app.settle(1500ms);

    LiveApp::xdotool("key F12");
    const std::filesystem::path shot = wait_for_screenshot(data);
    ASSERT_FALSE(shot.empty());
    std::filesystem::copy_file(shot, std::filesystem::current_path() / "account_signed_in.png",
                               std::filesystem::copy_options::overwrite_existing);
    expect_like_reference(shot, "account_signed_in");
}
