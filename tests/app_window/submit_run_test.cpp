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
    const cloud::LocalMod racer{name, data / "mods/racer", data / "mods/racer/mod.rn", true};
    protocol::DraftPackage package = cloud::build_upload_package(racer, "racer", "0.1.0", {}).value();
    package.client_version = ">=0.4.0";
    protocol::DraftRevision revision;
    revision.project_id = "p1";
    revision.uploaded_by = {"a1", "ada"};
    revision.entry = package.entry;
    revision.release.attribution = {"r1", "@ada/racer", "0.1.0", package.content_hash().value()};
    revision.release.publisher = {"a1", "ada"};
    return protocol::to_json(revision);
}

}  // namespace

TEST(SubmitRun, AKeptSessionSubmitsTheOpenMod) {
    PrivateHome home;
    TempFolder data;
    write_home(data);
    data.write("mods/racer/mod.rn", "pub fn init() { println!(\"racing\"); }\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = racer/mod.rn\n");
    RoutedAppServer server(first_submit_answers(first_revision(data)));
    const std::string url = cloud::normalize_server_url(server.url(), std::nullopt).value().server;
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(url), "tok-kept"));

    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", server.url()}, {"MORVIC_SHARING", "1"}});
    ASSERT_TRUE(app.wait_for("racing")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(server.wait_for("GET /api/v1/auth/me", 20s)) << testing::PrintToString(server.seen());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 20s)) << testing::PrintToString(server.seen());
    app.settle(3000ms);
    app.at(85, 251);  // the Name step's "Next"
    LiveApp::xdotool("click 1");
    app.settle(4000ms);
    app.at(150, 234);  // the Files step's "Next", once the comparison is in
    LiveApp::xdotool("click 1");
    app.at(20, 700);  // out of the way of every button
    app.settle(3000ms);
    expect_like_reference(photograph(app, "submit-release-step"), "submit-release-step");

    app.at(77, 600);  // the rights statement's box
    LiveApp::xdotool("click 1");
    app.settle(1500ms);
    app.at(100, 672);  // "Submit 0.1.0"
    LiveApp::xdotool("click 1");
    ASSERT_TRUE(server.wait_for("POST /api/v1/projects/p1/release", 30s)) << testing::PrintToString(server.seen());
    const std::vector<std::string> seen = server.seen();
    const auto made = std::ranges::find(seen, "POST /api/v1/projects");
    ASSERT_NE(made, seen.end()) << "the project is made first";
    EXPECT_LT(made - seen.begin(), std::ranges::find(seen, "POST /api/v1/projects/p1/release") - seen.begin());
    const std::filesystem::path link = protocol::link_file_path(data / "mods/racer", true);
    for (int i = 0; i < 40 && !std::filesystem::exists(link); ++i) app.settle(500ms);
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
    const std::string url = cloud::normalize_server_url(server.url(), std::nullopt).value().server;
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(url), "tok-kept"));

    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", server.url()}, {"MORVIC_SHARING", "1"}});
    ASSERT_TRUE(app.wait_for("racing")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(server.wait_for("GET /api/v1/blocks", 20s)) << testing::PrintToString(server.seen());
    app.settle(3000ms);
    app.at(185, 224);  // the package drop-down
    LiveApp::xdotool("click 1");
    app.settle(1500ms);
    app.at(142, 265);  // "@ada" in the open list
    LiveApp::xdotool("click 1");
    app.settle(1500ms);
    app.at(85, 268);  // "Next", under the note that the folder moves
    LiveApp::xdotool("click 1");
    app.settle(4000ms);
    app.at(150, 234);  // the Files step's "Next"
    LiveApp::xdotool("click 1");
    app.settle(3000ms);
    app.at(77, 600);  // the rights statement's box
    LiveApp::xdotool("click 1");
    app.settle(1500ms);
    app.at(100, 672);  // "Submit 0.1.0"
    LiveApp::xdotool("click 1");
    ASSERT_TRUE(server.wait_for("POST /api/v1/projects/p1/release", 30s)) << testing::PrintToString(server.seen());
    const std::filesystem::path moved = data / "mods/@ada/racer";
    for (int i = 0; i < 40 && !std::filesystem::exists(protocol::link_file_path(moved, true)); ++i) app.settle(500ms);
    ASSERT_TRUE(protocol::read_link_file(protocol::link_file_path(moved, true))) << app.seen();
    EXPECT_FALSE(std::filesystem::exists(data / "mods/racer"));

    // The open tab followed the folder: an edit saved now lands in the new place.
    app.at(1000, 200);
    LiveApp::xdotool("click 1");
    LiveApp::xdotool("key ctrl+End");
    LiveApp::xdotool("type --delay 60 '// moved'");
    LiveApp::xdotool("key ctrl+s");
    for (int i = 0; i < 20 && data.read("mods/@ada/racer/mod.rn").find("// moved") == std::string::npos; ++i)
        app.settle(500ms);
    EXPECT_NE(data.read("mods/@ada/racer/mod.rn").find("// moved"), std::string::npos) << app.seen();
    EXPECT_FALSE(std::filesystem::exists(data / "mods/racer")) << "nothing saved to the old place";
}
