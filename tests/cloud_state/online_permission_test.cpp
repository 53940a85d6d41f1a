// The online permission of one mod, the consents file and the grant request, against the
// recording server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "cloud/dialogs/online_permission.h"
#include "cloud/online_permission.h"
#include "cloud_state_fixture.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

using P = scripting::OnlinePermission;
using protocol::Scope;

// The time that check() passes unless a test gives another. Working from a fixed number makes
// expiry exact: a grant stored with kNow + 121 has 121 seconds left however slowly the test runs.
constexpr std::int64_t kNow = 1'000'000;

// Tests arrange three inputs, the link files under `mods`, the consents file under `saves` and the
// fields of `state`, then compare the whole answer of check(). SetUp() leaves a signed-in state
// with its lists loaded, so a test changes just what it is about. Requests to `api` start from
// check() or allow_online(), and receive() must take their answer before a later check() can see
// it.
class OnlinePermissionTest : public CloudStateTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(saves);
        // The session is written into the state by hand and not made by a sign-in, so no login or
        // refresh request is recorded and the tests can count requests from zero.
        state.server = api.url();
        state.token = "tok-session";
        state.lists_loaded = true;
        // Must come after state.server is set and before the first link(), because link() writes
        // server_url.first into the link file when no server is given. The expected Session and
        // Grant answers use the same text.
        server_url = *state.server_url();
        link("@pub/game", {Scope::RoomsPlay});
        // A folder without a link file: the mod that counts as the player's own.
        std::filesystem::create_directories(mods / "@me/local");
    }

    // A downloaded mod: project "proj-" + name, release "rel-" + name.
    void link(const std::string& mod, std::vector<Scope> permissions, std::string server = {}) {
        // The part after the slash names project and release: "@pub/game" has its slash at 4, so
        // substr(5) gives "game" and the ids "proj-game" and "rel-game". Tests rely on these ids
        // as keys for projects, consents, grants and errors.
        const std::string tail = mod.substr(mod.find('/') + 1);
        protocol::Installed installed;
        installed.project = "proj-" + tail;
        installed.revision = "rel-" + tail;
        installed.version = "1.0.0";
        installed.permissions = std::move(permissions);
        // An empty argument means the state's own server. Another address makes a mod that check()
        // refuses as foreign.
        installed.server = server.empty() ? server_url.first : server;
        std::filesystem::create_directories(mods / mod);
        // A fatal assertion in a helper returns from the helper alone, so after a failure here the
        // test still goes on, without the link file.
        ASSERT_TRUE(protocol::write_link_file(mods / mod / protocol::link_file_name, installed));
    }

    // More than a lookup: a Pending answer can leave a question in online_check.online_question or
    // a running request in mod_grant_request, and later steps of a test build on that.
    P check(const std::string& mod, std::int64_t now = kNow) {
        return cloud::check_online_permission(state, mods.path(), saves, mod, now);
    }

    // Sets only the token and the two fields that decide whether a grant still counts. The release
    // it belongs to comes from the key it is stored under in grants_by_release.
    static protocol::ModGrant grant(std::int64_t expires_at, bool revoked = false) {
        protocol::ModGrant g;
        g.token = "tok-grant";
        g.grant.expires_at = expires_at;
        g.grant.revoked = revoked;
        return g;
    }

    // Waits for the grant request's answer and takes it as the dialog step does.
    bool receive() {
        // Gives up after 20 seconds and then returns false, so a lost answer fails the test and
        // doesn't hang it. With no request in the slot it returns true at once, which is why
        // callers first assert that a request is there.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (state.mod_grant_request && std::chrono::steady_clock::now() < give_up) {
            cloud::dialogs::receive_mod_grant(state);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !state.mod_grant_request;
    }

    cloud::CloudState state = fresh();
    TempFolder mods;
    std::pair<std::string, std::string> server_url;
};

// One state is carried through all steps, so each block builds on the changes of the one before.
// The order matters at the end, where signing out has to win over refusals that were already in
// place.
TEST_F(OnlinePermissionTest, SessionAndOrderOfTheRefusals) {
    EXPECT_EQ(check("@me/local"), (P{P::Session{server_url.first, "tok-session"}}));
    state.lists_loaded = false;
    EXPECT_EQ(check("@me/local"), (P{P::Session{server_url.first, "tok-session"}})) << "no link needs no lists";
    // The link alone can't tell whether the player works on the project. Until the lists are
    // loaded the answer has to stay open.
    EXPECT_EQ(check("@pub/game"), P{P::Pending{}});
    state.lists_loaded = true;

    // The project is matched by the id from the link file. A collaborator gets the session itself,
    // with no question and no grant.
    state.projects.emplace_back().id = "proj-game";
    state.projects.back().role = protocol::ProjectRole::Collaborator;
    EXPECT_EQ(check("@pub/game"), (P{P::Session{server_url.first, "tok-session"}}));
    state.projects.back().role = protocol::ProjectRole::Tester;
    EXPECT_EQ(check("@pub/game"), P{P::Pending{}}) << "a tester is asked like anybody";
    ASSERT_TRUE(state.online_check.online_question);
    EXPECT_EQ(state.online_check.online_question->mod_id, "@pub/game");
    EXPECT_EQ(state.online_check.online_question->release, "rel-game");

    // Four mods, each with one reason to be refused: a foreign server, no permission asked for, a
    // declined release and a failed grant. The last two are kept by release id, not by mod id.
    link("@pub/far", {Scope::RoomsPlay}, "https://elsewhere.example");
    link("@pub/quiet", {});
    link("@pub/said-no", {Scope::RoomsPlay});
    link("@pub/broken", {Scope::RoomsPlay});
    state.online_check.declined_releases.insert("rel-said-no");
    state.online_check.grant_errors["rel-broken"] = "no such release";
    EXPECT_EQ(check("@pub/far"), (P{P::Refused{"this mod came from another server"}}));
    EXPECT_EQ(check("@pub/quiet"), (P{P::Refused{"@pub/quiet didn't ask to play online"}}));
    EXPECT_EQ(check("@pub/said-no"), (P{P::Refused{"you didn't allow @pub/said-no to play online"}}));
    EXPECT_EQ(check("@pub/broken"), (P{P::Refused{"couldn't connect @pub/broken to play online: no such release"}}));

    // Without a token the other reasons no longer show: "@pub/far" was refused for its server just
    // above, and "@me/missing" doesn't even have a folder, yet both answer SignedOut.
    state.token.reset();
    for (const char* mod : {"@me/local", "@pub/game", "@pub/far", "@me/missing"})
        EXPECT_EQ(check(mod), P{P::SignedOut{}}) << mod;
}

TEST_F(OnlinePermissionTest, GrantsNeedMoreThanTwoMinutesLeftAndNoRevocation) {
    struct Case {
        std::int64_t left;
        bool revoked;
        bool used;
    };
    // The limit itself is too short: 120 seconds left is not used, 121 is. The third case has
    // plenty of time, so only the revocation can rule it out.
    for (const Case c : {Case{120, false, false}, Case{121, false, true}, Case{100000, true, false}}) {
        state.online_check.grants_by_release["rel-game"] = grant(kNow + c.left, c.revoked);
        const P answer = check("@pub/game");
        // Compares with the one Grant answer and expects that to be true or false, so the unused
        // cases don't fix what check() answers in its place.
        EXPECT_EQ(answer == (P{P::Grant{server_url.first, "tok-grant"}}), c.used) << c.left << " " << c.revoked;
    }
}

TEST_F(OnlinePermissionTest, ProjectConsentBeatsReleaseConsentAndOneRequestFlies) {
    link("@pub/both", {Scope::RoomsPlay, Scope::RoomsHost});
    link("@pub/other", {Scope::RoomsPlay});
    // "proj-both" allows one of the two scopes the mod wants, "rel-both" allows both. If the
    // release entry were used, check() would send a request and not ask.
    ASSERT_TRUE(base::write_file_atomic(saves / "online_consents.json",
                                        R"({"proj-both":["rooms:play"],"rel-both":["rooms:play","rooms:host"],)"
                                        R"("proj-game":["rooms:play"],"proj-other":["rooms:play"]})"));
    EXPECT_EQ(check("@pub/both"), P{P::Pending{}});
    EXPECT_TRUE(state.online_check.online_question) << "the project's entry lacks a scope, so the player is asked";
    EXPECT_FALSE(state.mod_grant_request);

    // The reply is set before check(), which starts the request itself. Its expires_at lies far
    // beyond kNow, so the grant passes the two-minute rule.
    api.reply({200, {}, R"({"token":"tok-grant","grant":{"id":"g1","mod_release":{"release_id":"rel-game","mod_id":"@pub/game","version":"1.0.0","content_hash":"h"},"permissions":["rooms:play"],"expires_at":9999999999,"revoked":false}})"});
    EXPECT_EQ(check("@pub/game"), P{P::Pending{}});
    ASSERT_TRUE(state.mod_grant_request);
    // This mod has full consent too, but the single request slot is taken. It gets Pending, and
    // the request in flight must not be replaced.
    EXPECT_EQ(check("@pub/other"), P{P::Pending{}});
    EXPECT_EQ(state.mod_grant_request->release, "rel-game") << "the second mod waits for the slot";
    ASSERT_TRUE(receive());
    EXPECT_EQ(check("@pub/game"), (P{P::Grant{server_url.first, "tok-grant"}}));
    // One request in all: neither the mod that needed a question nor the one that waited has sent
    // anything.
    EXPECT_EQ(api.requests().size(), 1u);
}

TEST_F(OnlinePermissionTest, AnAnswerForASessionThatEndedIsDropped) {
    ASSERT_TRUE(base::write_file_atomic(saves / "online_consents.json", R"({"proj-game":["rooms:play"]})"));
    // Success and failure are both tried, since a late error stored for the new session would
    // refuse the mod just as wrongly as a late grant would allow it.
    const ScriptedReply answers[] = {
        {200, {}, R"({"token":"tok-grant","grant":{"id":"g1","mod_release":{"release_id":"rel-game","mod_id":"@pub/game","version":"1.0.0","content_hash":"h"},"permissions":["rooms:play"],"expires_at":9999999999,"revoked":false}})"},
        {500, {}, R"({"error":"down"})"},
    };
    for (const ScriptedReply& reply : answers) {
        SCOPED_TRACE(reply.status);
        // The new session's own answer at the end of a round may be stored here. Clearing it lets
        // the next round start with neither a grant nor an error.
        state.online_check = {};
        api.reply_next(reply);
        EXPECT_EQ(check("@pub/game"), P{P::Pending{}});
        ASSERT_TRUE(state.mod_grant_request);
        // Signed out and in again as somebody else on the same server, before the answer came.
        state.new_session_generation();
        // The server stays the same, so its address can't tell the two sessions apart. The new
        // generation marks the running request as belonging to the old one.
        state.token = "tok-someone-else";
        ASSERT_TRUE(receive());
        // receive() has emptied the slot, so the answer was taken, yet nothing of it may be kept.
        EXPECT_TRUE(state.online_check.grants_by_release.empty());
        EXPECT_TRUE(state.online_check.grant_errors.empty());
        EXPECT_EQ(check("@pub/game"), P{P::Pending{}}) << "the new session asks for its own grant";
        EXPECT_TRUE(state.mod_grant_request);
        // Waits for the second request as well, so that it doesn't hold the slot when the next
        // round begins.
        ASSERT_TRUE(receive());
        state.token = "tok-session";
    }
}

TEST_F(OnlinePermissionTest, BadConsentsReadAsEmptyAndAllowRewritesThem) {
    // An unknown scope next to a known one, text that isn't JSON, and 100,000 opening brackets,
    // which a reader that recurses without a limit would not survive. One unknown scope drops the
    // whole file, the valid "rooms:play" included.
    for (const std::string& text : {std::string(R"({"proj-game":["rooms:play","rooms:fly"]})"), std::string("garbage"),
                                    std::string(100'000, '[')}) {
        // Consents that were read stay in the state. Without the reset the next round would test
        // the first text again.
        state.online_consents.reset();
        ASSERT_TRUE(base::write_file_atomic(saves / "online_consents.json", text));
        EXPECT_TRUE(cloud::read_online_consents(state, saves).empty()) << text.substr(0, 40);
    }
    state.online_consents.reset();
    api.reply({200, {}, R"({"token":"tok-grant","grant":{"id":"g1","mod_release":{"release_id":"rel-game","mod_id":"@pub/game","version":"1.0.0","content_hash":"h"},"permissions":["rooms:play"],"expires_at":9999999999,"revoked":false}})"});
    // The file still holds the brackets of the last round. It counts as no consent, so the player
    // is asked.
    EXPECT_EQ(check("@pub/game"), P{P::Pending{}});
    ASSERT_TRUE(state.online_check.online_question);
    // Takes the pending question, writes the consent and starts the grant request, all in one
    // call. The question therefore has to exist beforehand.
    cloud::dialogs::allow_online(state, saves);
    EXPECT_FALSE(state.online_check.online_question);
    // The consent is stored under the project id, and nothing of the unreadable text is left.
    EXPECT_EQ(*base::read_file(saves / "online_consents.json"), "{\n  \"proj-game\": [\n    \"rooms:play\"\n  ]\n}");
    ASSERT_TRUE(receive());
    const auto seen = api.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/mod-grants");
    EXPECT_EQ(seen[0].body, R"({"release_id":"rel-game","permissions":["rooms:play"],"room_id":null})");
    EXPECT_EQ(check("@pub/game"), (P{P::Grant{server_url.first, "tok-grant"}}));
}

TEST_F(OnlinePermissionTest, FailedGrantAndDeclineRefuseForTheRun) {
    link("@pub/other", {Scope::RoomsPlay});
    api.reply({403, {}, R"({"error":"not yours"})"});
    // Called for its effect alone: it raises the question that allow_online() answers on the next
    // line.
    check("@pub/game");
    cloud::dialogs::allow_online(state, saves);
    ASSERT_TRUE(receive());
    EXPECT_TRUE(state.status.starts_with("Couldn't let the mod play online: ")) << state.status;
    // The failure is remembered, so the mod is refused with the reason and the player isn't asked
    // again.
    const P refused = check("@pub/game");
    ASSERT_TRUE(std::holds_alternative<P::Refused>(refused.value));
    EXPECT_TRUE(std::get<P::Refused>(refused.value).reason.starts_with("couldn't connect @pub/game to play online: "));

    // The failed grant belongs to one release. Another mod is still asked about, and declining
    // that one gives a refusal with different words.
    EXPECT_EQ(check("@pub/other"), P{P::Pending{}});
    cloud::dialogs::decline_online(state);
    EXPECT_EQ(check("@pub/other"), (P{P::Refused{"you didn't allow @pub/other to play online"}}));
}

TEST_F(OnlinePermissionTest, OddLinkFilesCountAsNoLink) {
    const std::filesystem::path folder = mods / "@pub/odd";
    std::filesystem::create_directories(folder);
    const P session{P::Session{server_url.first, "tok-session"}};
    base::write_file_atomic(folder / protocol::link_file_name, "not json");
    EXPECT_EQ(check("@pub/odd"), session);
    // 1 << 20 is 1,048,576 spaces: a link file of a whole mebibyte with no JSON value in it.
    base::write_file_atomic(folder / protocol::link_file_name, std::string(1 << 20, ' '));
    EXPECT_EQ(check("@pub/odd"), session);
    std::filesystem::remove(folder / protocol::link_file_name);
    // The symlink leads to a valid link file that would make the answer Pending. Getting the
    // session shows that the link isn't followed. The old file has to be removed first, because
    // create_symlink fails on an existing path.
    std::filesystem::create_symlink(mods / "@pub/game" / protocol::link_file_name, folder / protocol::link_file_name);
    EXPECT_EQ(check("@pub/odd"), session);
}

}  // namespace
