// What each cloud event changes, applied straight to a state as the poll would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/files.h"

#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "scripting/trusted_namespaces.h"
#include "sys/log.h"
#include "sys/secrets.h"

using testing::ElementsAre;

namespace {

protocol::ModGrant grant_for(std::string release, std::string token) {
    protocol::ModGrant grant;
    grant.token = std::move(token);
    grant.grant.mod_release.release_id = std::move(release);
    return grant;
}

protocol::Health health_of(uint32_t version) { return {"ok", version, {"Studio"}}; }

struct EventCase {
    std::string name;
    std::function<void(cloud::CloudState&)> before;
    std::function<cloud::CloudEvent()> event;
    bool was_background;
    std::function<void(const cloud::CloudState&)> check;
};

class ApplyEvent : public CloudStateTest {
protected:
    // Signed in on a server nobody answers, so follow-up jobs fail without reaching anyone.
    cloud::CloudState signed_in() {
        cloud::CloudState state = fresh();
        state.server = "http://127.0.0.1:1";
        state.token = "tok";
        state.account = protocol::Account{"a1", "ada"};
        return state;
    }
};

}  // namespace

TEST_F(ApplyEvent, EachBranchChangesWhatItShould) {
    const auto failed = [](std::string text) { return [text] { return cloud::CloudEvent(cloud::CloudEvent::Failed{text}); }; };
    const auto kept_session = [](cloud::CloudState& s) {
        s.account.reset();
        s.error = "older";
    };
    const std::vector<EventCase> cases = {
        {"an expired session is forgotten", {}, failed("Session expired. Sign in again."), false,
         [](const cloud::CloudState& s) {
             EXPECT_FALSE(s.token);
             EXPECT_FALSE(s.account);
             EXPECT_FALSE(sys::secrets::get(cloud::credential_key(s.server)));
             EXPECT_EQ(s.status, "Session expired. Sign in again.");
             EXPECT_EQ(s.error, "Session expired. Sign in again.");
         }},
        {"fourteen bytes of it are not", {}, failed("Session expire"), false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.token, "tok");
             EXPECT_TRUE(s.account);
             EXPECT_FALSE(s.reconnect_at) << "a confirmed session is not re-checked";
             EXPECT_TRUE(sys::secrets::get(cloud::credential_key(s.server)));
         }},
        {"a background failure while signed in changes only the status", [](cloud::CloudState& s) { s.error = "older"; },
         failed("Could not connect: refused"), true,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.error, "older");
             EXPECT_FALSE(s.reconnect_at);
             EXPECT_EQ(s.status, "Could not reach the server. Check your internet connection and try again.");
         }},
        {"a failure of a kept session arms the re-check", kept_session, failed("Invalid server response: x"), true,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.reconnect_at, clock_now + std::chrono::seconds(10));
             EXPECT_EQ(s.token, "tok");
             EXPECT_EQ(s.error, "older");
             EXPECT_EQ(s.status, "The server returned an unexpected response (your app or server may need an update).");
         }},
        {"a second failure moves it",
         [&](cloud::CloudState& s) {
             kept_session(s);
             s.reconnect_at = clock_now;
             clock_now += std::chrono::seconds(3);
         },
         failed("timed out"), false,
         [](const cloud::CloudState& s) { EXPECT_EQ(s.reconnect_at, clock_now + std::chrono::seconds(10)); }},
        {"protocol 24 is connected", {}, [] { return cloud::CloudEvent(cloud::CloudEvent::Health{"https://c.test", health_of(24)}); },
         false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.status, "Connected to https://c.test");
             EXPECT_THAT(scripting::trusted_namespaces(), ElementsAre("morvic", "studio"));
         }},
        {"protocol 23 differs", {}, [] { return cloud::CloudEvent(cloud::CloudEvent::Health{"https://c.test", health_of(23)}); },
         false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.status, "https://c.test answers, but runs a different version of Morvic (protocol 24 here, 23 "
                                 "there): some things may not work");
         }},
        {"protocol 25 differs", {}, [] { return cloud::CloudEvent(cloud::CloudEvent::Health{"https://c.test", health_of(25)}); },
         false, [](const cloud::CloudState& s) { EXPECT_THAT(s.status, testing::HasSubstr("(protocol 24 here, 25 there)")); }},
        {"a saved change refreshes at once", [](cloud::CloudState& s) { s.delete_confirm = true; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::Saved{}); }, false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.status, cloud::kWorkingText);
             EXPECT_TRUE(s.busy());
             EXPECT_FALSE(s.delete_confirm);
         }},
        {"a second grant of a release replaces the first",
         [](cloud::CloudState& s) { s.mod_grants = {grant_for("r1", "old"), grant_for("r2", "other")}; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::ModGrant{grant_for("r1", "new")}); }, false,
         [](const cloud::CloudState& s) {
             ASSERT_EQ(s.mod_grants.size(), 2u);
             EXPECT_EQ(s.mod_grants[0].token, "other");
             EXPECT_EQ(s.mod_grants[1].token, "new");
             EXPECT_EQ(s.status, "Remote permissions approved for up to 15 minutes");
         }},
        {"an empty trusted list leaves the editor text", [](cloud::CloudState& s) { s.trusted_namespaces_text = "a, b"; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::Moderation{}); }, false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.trusted_namespaces_text, "a, b");
             EXPECT_TRUE(s.moderation);
         }},
        {"a trusted list fills it", {},
         [] {
             protocol::ModerationQueue queue;
             queue.trusted_namespaces = {"one", "two"};
             return cloud::CloudEvent(cloud::CloudEvent::Moderation{queue});
         },
         false, [](const cloud::CloudState& s) { EXPECT_EQ(s.trusted_namespaces_text, "one, two"); }},
        {"a background lock of dependencies leaves the status", [](cloud::CloudState& s) { s.status = "kept"; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::DependenciesLocked{"mods/a/mod.rn"}); }, true,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.status, "kept");
             EXPECT_EQ(s.downloaded_slot, std::filesystem::path("mods/a/mod.rn"));
             EXPECT_TRUE(s.sync_scan_needed);
         }},
        {"a refresh without the open project closes it",
         [](cloud::CloudState& s) {
             s.open_project = "gone";
             s.pending_device_lock = cloud::DeviceLock{"someone-else", "salt", "pin", ""};
             s.sync_started = {std::filesystem::path("a")};
         },
         [] {
             cloud::RefreshLists lists;
             lists.projects.emplace_back().id = "p1";
             lists.namespaces = {"ada"};
             lists.account_status.terms = {"t2", "t1"};
             return cloud::CloudEvent(cloud::CloudEvent::Refreshed{std::move(lists)});
         },
         false,
         [](const cloud::CloudState& s) {
             EXPECT_FALSE(s.open_project);
             EXPECT_FALSE(s.pending_device_lock);
             EXPECT_FALSE(s.device_lock) << "a lock for another user is discarded";
             EXPECT_TRUE(s.sync_started.empty());
             EXPECT_TRUE(s.lists_loaded);
             EXPECT_EQ(s.terms, (protocol::TermsStatus{"t2", "t1"}));
             EXPECT_THAT(s.namespaces, ElementsAre("ada"));
             EXPECT_EQ(s.status, "Connected");
         }},
        {"a lock for the signed-in user is kept with the server",
         [](cloud::CloudState& s) { s.pending_device_lock = cloud::DeviceLock{"ada", "salt", "pin", ""}; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::Refreshed{}); }, true,
         [](const cloud::CloudState& s) {
             ASSERT_TRUE(s.device_lock);
             EXPECT_EQ(s.device_lock->server, s.server);
             EXPECT_NE(s.status, "Connected") << "a background refresh leaves the status";
         }},
        {"joining a group", [](cloud::CloudState& s) { s.invite_code = "ABCD-EFGH"; },
         [] { return cloud::CloudEvent(cloud::CloudEvent::JoinedGroup{{"g1", "Class", {}, false, {}}}); }, false,
         [](const cloud::CloudState& s) {
             EXPECT_EQ(s.invite_code, "");
             EXPECT_EQ(s.status, cloud::kWorkingText) << "the refresh started over the join's text";
         }},
        {"a signed-out answer forgets the session", {}, [] { return cloud::CloudEvent(cloud::CloudEvent::SignedOut{}); },
         false,
         [](const cloud::CloudState& s) {
             EXPECT_FALSE(s.token);
             EXPECT_EQ(s.status, "Signed out");
             EXPECT_EQ(s.username, "ada") << "the form keeps the name";
         }},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::CloudState state = signed_in();
        state.username = "ada";
        ASSERT_TRUE(sys::secrets::set(cloud::credential_key(state.server), "tok"));
        if (c.before) c.before(state);
        state.apply_event(saves, c.event(), c.was_background);
        c.check(state);
    }
}

TEST_F(ApplyEvent, AJoinNamesTheGroupWhetherTheServerApprovedItOrAGuardianStillHasTo) {
    struct JoinCase {
        bool approved;
        std::string status;
    };
    protocol::GroupView joined;
    joined.id = "g1";
    joined.name = "Class 4b";
    for (const JoinCase& c : {JoinCase{true, "Joined \"Class 4b\""},
                              JoinCase{false, "Requested to join \"Class 4b\" — ask your guardian to approve"}}) {
        SCOPED_TRACE(c.status);
        cloud::CloudState state = signed_in();
        state.invite_code = "ABCD-EFGH";
        state.groups.emplace_back().id = "g-old";
        // A foreground job in flight drops the follow-up refresh, so the join's own text stays in view.
        set_job_in_flight(state, false);
        state.apply_event(saves, cloud::CloudEvent::JoinedGroup{{"g1", "Class 4b", protocol::GroupRole::Member, c.approved, {joined}}},
                          false);
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.invite_code, "");
        EXPECT_EQ(state.groups, std::vector<protocol::GroupView>{joined}) << "the answer's groups replace the old ones";
    }
}

TEST_F(ApplyEvent, ASignedInServerGoesToTheFrontOfAtMostFiveRecentServers) {
    const auto sign_in_on = [&](cloud::CloudState& state, std::string server) {
        state.server = std::move(server);
        state.apply_event(saves, cloud::CloudEvent::SignedIn{{"tok", {"a1", "ada"}, 0}}, false);
    };
    cloud::CloudState state = signed_in();
    state.servers = {"http://127.0.0.1:1", "http://127.0.0.1:2"};
    sign_in_on(state, "HTTP://127.0.0.1:2/");
    EXPECT_THAT(state.servers, ElementsAre("http://127.0.0.1:2", "http://127.0.0.1:1"));
    EXPECT_EQ(state.server, "http://127.0.0.1:2") << "normalised";
    for (const char* port : {"3", "4", "5", "6"}) sign_in_on(state, std::string("http://127.0.0.1:") + port);
    EXPECT_THAT(state.servers, ElementsAre("http://127.0.0.1:6", "http://127.0.0.1:5", "http://127.0.0.1:4",
                                           "http://127.0.0.1:3", "http://127.0.0.1:2"));
    sign_in_on(state, cloud::default_server_url());
    EXPECT_EQ(state.servers.size(), 5u);
    EXPECT_EQ(state.servers.front(), "http://127.0.0.1:6") << "the default server is never listed";
}

TEST_F(ApplyEvent, AnUnavailableCredentialStoreKeepsTheSessionForTheRun) {
    // A store folder that cannot be made: its parent is a file.
    ASSERT_TRUE(base::write_file_creating_folders(home.folder() / "data", "a file"));
    cloud::CloudState state = on_server("http://127.0.0.1:1");
    // A foreground job in flight drops the refresh, so the store's sentence stays in view.
    set_job_in_flight(state, false);
    state.apply_event(saves, cloud::CloudEvent::SignedIn{{"tok-new", {"a1", "ada"}, 0}}, false);
    EXPECT_EQ(state.status, "Signed in for this launch; credential storage was unavailable");
    EXPECT_EQ(state.token, "tok-new");
    EXPECT_EQ(state.account, (protocol::Account{"a1", "ada"}));
    EXPECT_EQ(base::read_file(saves / "cloud.json").value_or(""), R"({"server":"http://127.0.0.1:1","servers":["http://127.0.0.1:1"],"username":"ada"})");
}

// A failing request's text reaches the log, the status line and the mods' error escaped, with
// the session token the server quoted back as "[key]".
TEST_F(ApplyEvent, AServersWordsReachTheLogAndStatusEscapedAndWithoutTheToken) {
    api.reply({403, {}, R"({"error":"\u001b]0;owned\u0007Bearer tok-secret\nERROR [fatal] forged"})"});
    cloud::CloudState state = CloudStateTest::signed_in();  // on the recording server
    state.token = "tok-secret";
    state.start_refresh();
    ASSERT_TRUE(settle(state));
    const std::string shown = R"(\u{1b}]0;owned\u{7}Bearer [key]\nERROR [fatal] forged)";
    EXPECT_EQ(state.status, shown);
    EXPECT_EQ(state.error, shown);
    const auto lines = sys::recent_log_lines(sys::kRecentLogLines);
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const sys::LogLine& l) { return l.text == "[cloud] " + shown; }));
    for (const sys::LogLine& line : lines) EXPECT_EQ(line.text.find("tok-secret"), std::string::npos) << line.text;

    protocol::JoinGroupResult joined;
    joined.group_name = "Class\x1b[2J";
    joined.approved = true;
    set_job_in_flight(state, false);  // so the status is not replaced by the refresh's
    state.apply_event(saves, cloud::CloudEvent::JoinedGroup{std::move(joined)}, false);
    EXPECT_EQ(state.status, R"(Joined "Class\u{1b}[2J")");
}
