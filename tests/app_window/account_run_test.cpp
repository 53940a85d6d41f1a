// Signing in through the running app with real X input: the menu button, "Sign in", the two
// fields and the form's "Sign in"; the server sees the sign-in and the Account window then
// shows the account's pages. Terms still to agree to come up as a dialog over that window,
// which takes no input until the dialog is answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app_runs.h"
#include "live_app.h"
#include "private_home.h"
#include "refusing_port.h"
#include "routed_app_server.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kSession = R"({"token":"tok-1","account":{"id":"a1","username":"ada"},"expires_at":99})";

// The menu button, "Sign in" in the menu, the two fields and the form's "Sign in", until the
// server has seen the sign-in and the refresh after it.
void sign_in_from_the_menu(LiveApp& app, RoutedAppServer& server) {
    ASSERT_TRUE(app.click("Menu")) << app.tree_text();
    ASSERT_TRUE(app.click("Sign in")) << app.tree_text();
    ASSERT_TRUE(app.type_into("Username", "ada")) << app.tree_text();
    ASSERT_TRUE(app.type_into("Password", "secret-word")) << app.tree_text();
    ASSERT_TRUE(app.click("Sign in")) << app.tree_text();
    ASSERT_TRUE(server.wait_for("POST /api/v1/auth/login", 30s)) << testing::PrintToString(server.seen());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 30s)) << testing::PrintToString(server.seen());
}

}  // namespace

TEST(AccountRun, SigningInFromTheMenuShowsTheAccount) {
    PrivateHome home;
    TempFolder data;
    write_mods(data, "pub fn init() { println!(\"ready\"); }\n");
    RoutedAppServer server(std::map<std::string, std::string>{{"/api/v1/auth/login", kSession}});
    LiveApp app(data, "800x600", {{"MORVIC_SERVER_URL", server.url()}});
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    sign_in_from_the_menu(app, server);
    app.at(20, 580);  // out of the way of every button
    ASSERT_TRUE(app.wait_for_still("Sign out")) << app.tree_text();
    expect_like_reference(photograph(app, "account_signed_in"), "account_signed_in");
}

TEST(AccountRun, TermsToAgreeToComeUpOverTheAccountWindow) {
    PrivateHome home;
    TempFolder data;
    write_mods(data, "pub fn init() { println!(\"ready\"); }\n");
    RoutedAppServer server(std::map<std::string, std::string>{
        {"/api/v1/auth/login", kSession},
        {"/api/v1/auth/status",
         R"({"limited":false,"online":true,"can_release":true,"terms":{"current":"t2","accepted":"t1"}})"}});
    LiveApp app(data, "800x600", {{"MORVIC_SERVER_URL", server.url()}});
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    sign_in_from_the_menu(app, server);
    app.at(20, 580);
    ASSERT_TRUE(app.wait_for_still("I agree")) << app.tree_text();
    EXPECT_FALSE(app.shows("Sign out")) << "the window under the dialog is out of reach";
    expect_like_reference(photograph(app, "terms_over_account"), "terms_over_account");

    ASSERT_TRUE(app.click("Not now")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_still("Sign out")) << "the Account window stays open: " << app.tree_text();
    EXPECT_FALSE(app.shows("I agree"));
    ASSERT_TRUE(app.click("Done")) << app.tree_text();
    EXPECT_TRUE(app.wait_until([&] { return !app.shows("Sign out"); })) << "the window takes input again";
}

TEST(AccountRun, ASignInToAServerOutOfReachSaysSoUnderThePassword) {
    PrivateHome home;
    TempFolder data;
    write_mods(data, "pub fn init() { println!(\"ready\"); }\n");
    const RefusingPort refusing;
    LiveApp app(data, "800x600", {{"MORVIC_SERVER_URL", refusing.url()}});
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    ASSERT_TRUE(app.click("Menu")) << app.tree_text();
    ASSERT_TRUE(app.click("Sign in")) << app.tree_text();
    const std::string failure = "Could not reach the server. Check your internet connection and try again.";
    ASSERT_TRUE(app.type_into("Username", "ada")) << app.tree_text();
    EXPECT_FALSE(app.shows(failure)) << "the form opens clean";
    ASSERT_TRUE(app.type_into("Password", "secret-word")) << app.tree_text();
    ASSERT_TRUE(app.click("Sign in")) << app.tree_text();

    const std::optional<LiveWidget> shown = app.wait_for_widget(failure);
    ASSERT_TRUE(shown && shown->bounds) << app.tree_text();
    const std::optional<LiveWidget> password = app.control("Password");
    ASSERT_TRUE(password && password->bounds) << app.tree_text();
    EXPECT_GE((*shown->bounds)[1], (*password->bounds)[3]) << "under the password field";
    EXPECT_LT((*shown->bounds)[1], (*password->bounds)[3] + 60) << "right under it";
    EXPECT_THAT(app.seen(), testing::HasSubstr("Could not connect")) << "the log says why";
    app.at(20, 580);
    photograph(app, "sign_in_unreachable");
}
