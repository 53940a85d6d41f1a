// Submitting the mod open in the editor through the running app with real X input: a kept
// session the server confirms, the Account & Sharing window that MORVIC_SHARING opens, "Next"
// twice, the rights statement and "Submit 0.1.0"; the server sees the new project and its
// release, and the link file appears in the mod folder. A first submit under a chosen package
// moves the folder there, and the editor's open tab follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app_runs.h"
#include "cloud/api/server_url.h"
#include "cloud/publish/upload_package.h"
#include "cloud/session_jobs.h"
#include "live_app.h"
#include "private_home.h"
#include "routed_app_server.h"
#include "protocol/json.h"
#include "protocol/link_file.h"
#include "sys/secrets.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

namespace {

// The answers of a first submit beside the empty account's: the session check, the new
// project and its release.
std::map<std::string, std::string> first_submit_answers(std::string revision) {
    return {{"/api/v1/auth/me", R"({"id":"a1","username":"ada"})"},
            {"POST /api/v1/projects", R"({"id":"p1","name":"racer","owner":{"id":"a1","username":"ada"},"role":"owner"})"},
            {"/api/v1/projects/p1/release", std::move(revision)}};
}

// The revision the server makes of the racer mod's first upload, hashed as the app builds it
// under the mod's name.
std::string first_revision(const TempFolder& data, const std::string& name = "racer") {
    const cloud::publish::LocalMod racer{name, data / "mods/racer", data / "mods/racer/mod.rn", true};
    protocol::DraftPackage package = cloud::publish::build_upload_package(racer, "racer", "0.1.0", {}).value();
    package.client_version = ">=0.4.0";
    protocol::DraftRevision revision;
    revision.project_id = "p1";
    revision.uploaded_by = {"a1", "ada"};
    revision.entry = package.entry;
    revision.release.attribution = {"r1", "@ada/racer", "0.1.0", package.content_hash().value()};
    revision.release.publisher = {"a1", "ada"};
    return protocol::to_json(revision);
}

constexpr const char* kRightsStatement =
    "I made it or have the rights to everything in it, and it follows the sharing rules: no chat, no links, no adult "
    "content, no gore";

// The Name step's "Next", then the Files step's once the comparison is in (its summary
// shows): the Release step with the rights statement follows.
void go_to_the_release_step(LiveApp& app) {
    const auto files_step = [&] {
        return !app.shows("Players know it by its package and name. They're set until it's first submitted, then they stay.");
    };
    ASSERT_TRUE(app.click_until("Next", files_step)) << app.tree_text();
    ASSERT_TRUE(app.wait_until([&] { return app.shows("First upload: 1 files, 38 bytes."); })) << app.tree_text();
    ASSERT_TRUE(app.click_until("Next", [&] { return app.shows(kRightsStatement); })) << app.tree_text();
}

// Ticks the rights statement's box, then "Submit 0.1.0" once the box shows ticked.
void submit_with_the_rights_statement(LiveApp& app) {
    const auto ticked = [&] { return app.control(kRightsStatement).value_or(LiveWidget{}).checked == true; };
    ASSERT_TRUE(app.click_until(kRightsStatement, ticked)) << app.tree_text();
    ASSERT_TRUE(app.click("Submit 0.1.0")) << app.tree_text();
}

}  // namespace

TEST(SubmitRun, AKeptSessionSubmitsTheOpenMod) {
    PrivateHome home;
    TempFolder data;
    write_home(data);
    data.write("mods/racer/mod.rn", "pub fn init() { println!(\"racing\"); }\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = racer/mod.rn\n");
    RoutedAppServer server(first_submit_answers(first_revision(data)));
    const std::string url = cloud::api::normalize_server_url(server.url(), std::nullopt).value().server;
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(url), "tok-kept"));

    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", server.url()}, {"MORVIC_SHARING", "1"}});
    ASSERT_TRUE(app.wait_for("racing")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(server.wait_for("GET /api/v1/auth/me", 20s)) << testing::PrintToString(server.seen());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 20s)) << testing::PrintToString(server.seen());
    go_to_the_release_step(app);
    app.at(20, 700);  // out of the way of every button
    ASSERT_TRUE(app.wait_for_still(kRightsStatement)) << app.tree_text();
    expect_like_reference(photograph(app, "submit-release-step"), "submit-release-step");
    submit_with_the_rights_statement(app);
    ASSERT_TRUE(server.wait_for("POST /api/v1/projects/p1/release", 30s)) << testing::PrintToString(server.seen());
    const std::vector<std::string> seen = server.seen();
    const auto made = std::ranges::find(seen, "POST /api/v1/projects");
    ASSERT_NE(made, seen.end()) << "the project is made first";
    EXPECT_LT(made - seen.begin(), std::ranges::find(seen, "POST /api/v1/projects/p1/release") - seen.begin());
    const std::filesystem::path link = protocol::link_file_path(data / "mods/racer", true);
    app.wait_until([&] { return std::filesystem::exists(link); });
    const auto recorded = protocol::read_link_file(link);
    ASSERT_TRUE(recorded) << app.seen();
    EXPECT_EQ(recorded->project, "p1");
    EXPECT_EQ(recorded->revision, "r1");
}

TEST(SubmitRun, AFirstSubmitMovesTheFolderAndTheTabFollows) {
    PrivateHome home;
    TempFolder data;
    write_home(data);
    data.write("mods/racer/mod.rn", "pub fn init() { println!(\"racing\"); }\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = racer/mod.rn\n");
    RoutedAppServer server(first_submit_answers(first_revision(data, "@ada/racer")));
    const std::string url = cloud::api::normalize_server_url(server.url(), std::nullopt).value().server;
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(url), "tok-kept"));

    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", server.url()}, {"MORVIC_SHARING", "1"}});
    ASSERT_TRUE(app.wait_for("racing")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 20s)) << testing::PrintToString(server.seen());
    // The package drop-down, then "@ada" in its open list, which lies under the drop-down's own
    // button; a line that comes and goes above them can close the list, which is then opened
    // again.
    const std::string moves = "Its folder moves to mods/@ada/racer when you submit it.";
    const auto choose_ada = [&] {
        if (app.shows(moves)) return true;
        std::vector<LiveWidget> ada;
        for (const LiveWidget& w : app.widgets())
            if (w.label == "@ada" && w.role == "button" && w.bounds) ada.push_back(w);
        if (ada.size() < 2) {
            app.click("@ada");
        } else {
            app.click(*std::ranges::max_element(ada, {}, [](const LiveWidget& w) { return (*w.bounds)[1]; }));
        }
        return app.wait_until([&] { return app.shows(moves); }, 2s);
    };
    ASSERT_TRUE(app.wait_until(choose_ada)) << app.tree_text();
    go_to_the_release_step(app);
    submit_with_the_rights_statement(app);
    ASSERT_TRUE(server.wait_for("POST /api/v1/projects/p1/release", 30s)) << testing::PrintToString(server.seen());
    const std::filesystem::path moved = data / "mods/@ada/racer";
    app.wait_until([&] { return std::filesystem::exists(protocol::link_file_path(moved, true)); });
    ASSERT_TRUE(protocol::read_link_file(protocol::link_file_path(moved, true))) << app.seen();
    EXPECT_FALSE(std::filesystem::exists(data / "mods/racer"));

    // The open tab followed the folder: an edit saved now lands in the new place.
    // The caret's line and column show under the code: each step waits for its own to show.
    const auto caret_shows = [&](const std::string& place) { return app.wait_until([&] { return app.shows(place); }); };
    ASSERT_TRUE(app.click_until("Code, mod.rn", [&] { return app.shows("Ln 2, Col 1"); })) << app.tree_text();
    LiveApp::xdotool("type --delay 30 '// moved'");
    ASSERT_TRUE(caret_shows("Ln 2, Col 9")) << app.tree_text();
    LiveApp::xdotool("key ctrl+s");
    app.wait_until([&] { return data.read("mods/@ada/racer/mod.rn").find("// moved") != std::string::npos; });
    EXPECT_NE(data.read("mods/@ada/racer/mod.rn").find("// moved"), std::string::npos) << app.seen();
    EXPECT_FALSE(std::filesystem::exists(data / "mods/racer")) << "nothing saved to the old place";
}
