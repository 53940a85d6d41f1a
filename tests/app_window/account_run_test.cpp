// Signing in through the running app with real X input: the menu button, "Sign in", the two
// fields and the form's "Sign in"; the server sees the sign-in and the Account window then
// shows the account's pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_runs.h"
#include "live_app.h"
#include "private_home.h"
#include "routed_app_server.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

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
    RoutedAppServer server(std::map<std::string, std::string>{
        {"/api/v1/auth/login", R"({"token":"tok-1","account":{"id":"a1","username":"ada"},"expires_at":99})"}});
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
