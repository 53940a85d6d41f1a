// The "Play online?" dialog over the real cloud state: the consents file it writes, the grant
// request it starts and collects, and the grant reaching the rooms manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "cloud/dialogs/online_permission.h"
#include "cloud/online_permission.h"
#include "cloud_screen_harness.h"
#include "engine/world/world.h"
#include "protocol/link_file.h"
#include "room_server.h"
#include "scripting/rooms.h"
#include "sys/log.h"
#include "temp_folder.h"

namespace {

using Permission = scripting::OnlinePermission;
using protocol::Scope;

// Drives the online question from both ends: check() asks whether a mod may play online, as the
// rooms code does, while the screen lambda draws the dialog that settles it. Both work on the same
// cloud object and saves folder, so a Pending result makes the next frames show the question, and
// Allow leaves a request in cloud.mod_grant_request that later frames collect. The usual order is
// link a release, script the server's reply, check, draw, click, wait for the grant and check
// again. The last test puts a RoomsManager in the place of the direct calls to check().
constexpr std::string_view kPlayOnline = "Play online?";
constexpr std::string_view kPlaysAsAda =
    "It plays as @ada, only in its own rooms. You'll only be asked again if an update requests new permissions.";

// Doubled braces come out as single ones, so only the two bare {} are filled, with the token and
// the release id. Neither is escaped for JSON, so pass text without quotes or backslashes. The
// grant names rooms:play alone, whatever scopes were asked for.
std::string grant_json(std::string_view token, std::string_view release) {
    return fmt::format(R"({{"token":"{}","grant":{{"id":"g1","mod_release":{{"release_id":"{}","mod_id":"@pub/game",)"
                       R"("version":"1.0.0","content_hash":"h"}},"permissions":["rooms:play"],)"
                       R"("expires_at":9999999999,"revoked":false}}}})",
                       token, release);
}

class OnlinePermissionDialog : public CloudScreenTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(saves);
        sign_in_on(api.url());
    }

    // Replaces the whole cloud state, so anything set on it earlier is lost. The lambda reads
    // cloud and saves at each draw and therefore follows the replacement.
    void sign_in_on(const std::string& url) {
        cloud = signed_in();
        cloud.server = url;
        cloud.lists_loaded = true;
        screen = [&] { cloud::dialogs::mod_online_permission(cloud, saves); };
    }

    // A mod downloaded from the test server: project "proj-" + name and the given release.
    void link(const std::string& mod, const std::string& release, std::vector<Scope> permissions,
              std::string version = "1.0.0") {
        protocol::Installed installed;
        // For "@pub/game" the slash is at index 4, so substr(5) gives "game" and the project is
        // "proj-game". Without a slash, npos + 1 wraps to 0 and the whole name is used.
        installed.project = "proj-" + mod.substr(mod.find('/') + 1);
        installed.revision = release;
        installed.version = std::move(version);
        installed.permissions = std::move(permissions);
        // Ties the release to the server signed in to at this moment, so sign_in_on() has to come
        // before link().
        installed.server = cloud.server_url()->first;
        std::filesystem::create_directories(mods / mod);
        // ASSERT_TRUE returns from the enclosing function without a value, which is why this
        // helper has to stay void.
        ASSERT_TRUE(protocol::write_link_file(mods / mod / protocol::link_file_name, installed));
    }

    // More than a query: a Pending result also raises the question on cloud, so some tests call
    // this for that effect alone and ignore what it returns.
    Permission check(const std::string& mod) { return cloud::check_online_permission(cloud, mods.path(), saves, mod); }

    std::string consents_file() {
        // The file is compared as raw text, so indentation and entry order count too. "(none)"
        // stands for a file that couldn't be read and can't be mistaken for JSON.
        const auto bytes = base::read_file(saves / "online_consents.json");
        return bytes ? *bytes : "(none)";
    }
    // Draws until the grant request has answered.
    bool grant_answered() {
        // The deadline turns a reply that never comes into a failed assertion instead of a hang.
        // With no request under way the loop is skipped and the result is true.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (cloud.mod_grant_request && std::chrono::steady_clock::now() < give_up) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !cloud.mod_grant_request;
    }
    std::vector<std::string> bullets() const { return access_lookup::labels_starting(tree, "  \u2022  "); }

    TempFolder mods;
};

TEST_F(OnlinePermissionDialog, AskedOnceThenAllowKeepsTheScopesUnderTheProject) {
    link("@pub/game", "rel-1", {Scope::RoomsPlay});
    api.reply(ScriptedReply{200, {}, grant_json("tok-grant", "rel-1")});
    EXPECT_EQ(check("@pub/game"), Permission{Permission::Pending{}});
    frames(3);
    EXPECT_TRUE(shows(kPlayOnline));
    EXPECT_TRUE(shows("@pub/game 1.0.0 wants to:"));
    EXPECT_EQ(bullets(), std::vector<std::string>{"  \u2022  Join and leave rooms as you"});
    EXPECT_TRUE(shows(kPlaysAsAda));
    click("Allow");
    EXPECT_FALSE(shows(kPlayOnline));
    EXPECT_EQ(consents_file(), "{\n  \"proj-game\": [\n    \"rooms:play\"\n  ]\n}");
    ASSERT_TRUE(grant_answered());
    EXPECT_EQ(request_line(api.requests().at(0)),
              R"(POST /api/v1/mod-grants {"release_id":"rel-1","permissions":["rooms:play"],"room_id":null})");
    EXPECT_EQ(check("@pub/game"), (Permission{Permission::Grant{cloud.server_url()->first, "tok-grant"}}));

    // A later version that also hosts asks again, for that alone, and joins the same entry
    // after what was allowed first.
    link("@pub/game", "rel-2", {Scope::RoomsHost, Scope::RoomsPlay, Scope::RoomsRead}, "2.0.0");
    // The stored rooms:play covers only part of what rel-2 wants, so the check falls back to
    // Pending although the project already has an entry.
    EXPECT_EQ(check("@pub/game"), Permission{Permission::Pending{}});
    frames(3);
    EXPECT_TRUE(shows("@pub/game 2.0.0 wants to:"));
    // The bullets list all three scopes of the release, the already allowed rooms:play included,
    // in the order link() was given them.
    EXPECT_EQ(bullets(), (std::vector<std::string>{"  \u2022  Create and close rooms as you",
                                                   "  \u2022  Join and leave rooms as you",
                                                   "  \u2022  See the list of rooms"}));
    click("Allow");
    // The merge appends: rooms:play keeps its first place, then rooms:host and rooms:read follow,
    // and rooms:play is not entered twice.
    EXPECT_EQ(consents_file(),
              "{\n  \"proj-game\": [\n    \"rooms:play\",\n    \"rooms:host\",\n    \"rooms:read\"\n  ]\n}");
    ASSERT_TRUE(grant_answered());
}

TEST_F(OnlinePermissionDialog, TheFileKeepsOtherEntriesInByteOrderAndAnEmptyListAsBrackets) {
    ASSERT_TRUE(base::write_file_atomic(saves / "online_consents.json",
                                        "{\"zeta\":[],\"\xC3\xA9t\xC3\xA9\":[\"rooms:read\"],\"Alpha\":[\"rooms:host\"]}"));
    // A release without permissions: the checks never ask for one, the dialog still answers it.
    cloud.online_check.online_question = cloud::OnlineQuestion{"proj-quiet", "rel-q", "@pub/quiet", "0.1.0", {}};
    frames(3);
    EXPECT_TRUE(shows("@pub/quiet 0.1.0 wants to:"));
    EXPECT_TRUE(bullets().empty());
    click("Allow");
    // Keys sort by their bytes: "A" is 0x41, "p" 0x70, "z" 0x7A, and the accented key starts with
    // 0xC3, so it comes last. The input had them in another order on one line, so the whole file
    // is written anew.
    EXPECT_EQ(consents_file(), "{\n  \"Alpha\": [\n    \"rooms:host\"\n  ],\n  \"proj-quiet\": [],\n  \"zeta\": [],\n"
                               "  \"\xC3\xA9t\xC3\xA9\": [\n    \"rooms:read\"\n  ]\n}");
    ASSERT_TRUE(grant_answered());
}

TEST_F(OnlinePermissionDialog, DontAllowWritesNothingAndRefusesTheModForTheRun) {
    link("@pub/game", "rel-1", {Scope::RoomsPlay});
    check("@pub/game");
    frames(3);
    click("Don't allow");
    EXPECT_FALSE(shows(kPlayOnline));
    EXPECT_FALSE(std::filesystem::exists(saves / "online_consents.json"));
    // No file was written, so the refusal has to come from the running cloud state.
    EXPECT_EQ(check("@pub/game"), (Permission{Permission::Refused{"you didn't allow @pub/game to play online"}}));
    // Draws again after the second check, which would bring the question back if a refused mod
    // were asked about anew.
    frames(3);
    EXPECT_FALSE(shows(kPlayOnline));
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(OnlinePermissionDialog, AFailedGrantIsShownAndRemembered) {
    link("@pub/game", "rel-1", {Scope::RoomsPlay});
    api.reply({403, {}, R"({"error":"not yours"})"});
    check("@pub/game");
    frames(3);
    click("Allow");
    // True means only that the request is over; a refused one counts as answered too.
    ASSERT_TRUE(grant_answered());
    EXPECT_THAT(cloud.status, ::testing::StartsWith("Couldn't let the mod play online: "));
    EXPECT_THAT(cloud.status, ::testing::HasSubstr("not yours"));
    // The player did allow the mod here, so the reason speaks of connecting and not of a missing
    // permission.
    const Permission refused = check("@pub/game");
    ASSERT_TRUE(std::holds_alternative<Permission::Refused>(refused.value));
    EXPECT_THAT(std::get<Permission::Refused>(refused.value).reason,
                ::testing::StartsWith("couldn't connect @pub/game to play online: "));
}

TEST_F(OnlinePermissionDialog, SignedOutItPlaysAsYou) {
    // The name and version hold "##", "%s" and "{}", which ImGui labels, printf and fmt would each
    // treat specially; the dialog has to show them as they are.
    cloud.online_check.online_question =
        cloud::OnlineQuestion{"p", "r", "@odd/\u2603 ##name%s", "v{}", {Scope::RoomsRead}};
    cloud.account.reset();
    frames(3);
    EXPECT_TRUE(shows("@odd/\u2603 ##name%s v{} wants to:"));
    EXPECT_TRUE(shows("It plays as @you, only in its own rooms. You'll only be asked again if an update requests new "
                      "permissions."));
}

TEST_F(OnlinePermissionDialog, TheGrantReachesTheRoomsAndNoLogLine) {
    // Distinctive enough that finding it in a log line can't be chance.
    constexpr std::string_view kSecret = "tok-grant-5e3cf1";
    RoomServer rooms_server;
    // One server plays both parts: it hands out the grant and then answers the room list with an
    // empty array.
    rooms_server.serve_http([&](const SeenUpgrade& request, const std::string&) -> std::pair<unsigned, std::string> {
        if (request.target == "/api/v1/mod-grants") return {200, grant_json(kSecret, "rel-1")};
        if (request.target.starts_with("/api/v1/rooms?")) return {200, "[]"};
        return {404, ""};
    });
    sign_in_on(rooms_server.url());
    link("@pub/game", "rel-1", {Scope::RoomsPlay});

    engine::world::World world;
    world.mod_names = {"@pub/game"};
    world.room_commands.emplace_back("@pub/game", room_client::RoomCommand{room_client::RoomCommand::List{}});
    scripting::RoomsManager rooms;
    const scripting::PermissionFn permission = [&](std::string_view mod) { return check(std::string(mod)); };
    rooms.retain_mods(world.mod_names, world);
    // This first pump finds the permission Pending, which is what puts the question on screen for
    // the click below.
    rooms.pump(world, permission);
    frames(3);
    click("Allow");
    ASSERT_TRUE(grant_answered());

    // The List command is queued only once, so a "rooms" event shows that it was held while the
    // answer was Pending and sent once the grant came.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool listed = false;
    while (!listed && std::chrono::steady_clock::now() < give_up) {
        rooms.retain_mods(world.mod_names, world);
        rooms.pump(world, permission);
        // std::exchange empties the queue on each pass, so an event is looked at once, and listed
        // stays true once set.
        for (const auto& event : std::exchange(world.incoming_events, {})) listed = listed || event.name == "rooms";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(listed);
    const std::vector<SeenUpgrade> seen = rooms_server.upgrades();
    const auto list = std::ranges::find_if(seen, [](const SeenUpgrade& s) { return s.target.starts_with("/api/v1/rooms?"); });
    ASSERT_NE(list, seen.end());
    EXPECT_EQ(list->header("Authorization"), "Bearer " + std::string(kSecret));
    // Read last, when the token has passed through both the grant reply and the rooms request.
    for (const sys::LogLine& line : sys::recent_log_lines(sys::kRecentLogLines))
        EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
}

}  // namespace
