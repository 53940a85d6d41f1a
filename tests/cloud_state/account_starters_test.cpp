// The starters of the account jobs: joining by code or link, blocking, the contacts' load
// trigger, a child's content change, and the join prompt for links.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/files.h"

#include "cloud/account_jobs.h"
#include "cloud/cover.h"
#include "cloud/join_prompt.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "sys/secrets.h"

namespace {

constexpr const char* kJoinAnswer = R"({"group_id":"g1","group_name":"Class","approved":true,"groups":[]})";

class AccountStarters : public CloudStateTest {
protected:
    // Path and body of every request the server has seen.
    std::vector<std::pair<std::string, std::string>> sent() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const SeenRequest& request : api.requests()) out.emplace_back(request.path, request.body);
        return out;
    }
};

}  // namespace

TEST_F(AccountStarters, JoiningTakesTheCodeOutOfATypedCodeOrALink) {
    for (const char* typed : {"abcd-efgh", "morvic://join/abcd-efgh?server=https://x.test"}) {
        SCOPED_TRACE(typed);
        const std::size_t before = api.requests().size();
        cloud::CloudState state = signed_in();
        api.reply_next({200, {}, kJoinAnswer});
        state.join_group(typed);
        EXPECT_EQ(state.status, cloud::kWorkingText);
        ASSERT_TRUE(settle(state));
        const auto seen = sent();
        ASSERT_GT(seen.size(), before);
        EXPECT_EQ(seen[before].first, "/api/v1/groups/join");
        EXPECT_EQ(seen[before].second, R"({"code":"ABCDEFGH"})");
        EXPECT_EQ(state.server, api.url()) << "a link's server is no business of the join";
    }
}

TEST_F(AccountStarters, AShortCodeOnlySaysSo) {
    cloud::CloudState state = signed_in();
    state.join_group("ab-c");
    EXPECT_EQ(state.status, "Enter a valid invite code");
    EXPECT_FALSE(state.job);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(AccountStarters, BlockingNeedsSomebodySignedIn) {
    cloud::CloudState signed_out = on_server(api.url());
    signed_out.block_player("ana");
    EXPECT_FALSE(signed_out.job);

    cloud::CloudState state = signed_in();
    api.reply_next({200, {}, R"([{"id":"a2","username":"ana"}])"});
    state.block_player("ana");
    ASSERT_TRUE(state.job);
    ASSERT_TRUE(settle(state));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(api.requests()[0].path, "/api/v1/blocks");
    EXPECT_EQ(api.requests()[0].body, R"({"username":"ana"})");
}

TEST_F(AccountStarters, ContactsLoadOnceOnlyWhileSignedInAndIdle) {
    cloud::CloudState signed_out = on_server(api.url());
    cloud::load_contacts_when_due(signed_out);
    EXPECT_FALSE(signed_out.job);
    EXPECT_FALSE(signed_out.contacts_loaded);

    cloud::CloudState busy = signed_in();
    set_job_in_flight(busy, false);
    cloud::load_contacts_when_due(busy);
    EXPECT_FALSE(busy.contacts_loaded) << "waits for the job in flight";

    cloud::CloudState refused = signed_in();
    refused.server = "not a server";
    cloud::load_contacts_when_due(refused);
    EXPECT_TRUE(refused.contacts_loaded) << "set before the client: a refused server is not retried";
    EXPECT_FALSE(refused.job);
    EXPECT_FALSE(refused.status.empty());

    cloud::CloudState state = signed_in();
    state.status = "before";
    api.reply_next({200, {}, "null"});
    api.reply_next({200, {}, R"({"ana":{"name":"Org","email":"o@x.test"}})"});
    cloud::load_contacts_when_due(state);
    EXPECT_TRUE(state.job_is_background);
    EXPECT_EQ(state.status, "before");
    ASSERT_TRUE(settle(state));
    cloud::load_contacts_when_due(state);
    EXPECT_FALSE(state.job) << "once per session";
    EXPECT_EQ(state.namespace_contact_names["ana"], "Org");
    EXPECT_EQ(api.requests().size(), 2u);
}

TEST_F(AccountStarters, AJoinOrBlockThatCanNeitherStartNorWaitIsDroppedWithoutAWord) {
    for (const bool block : {false, true})
        for (const bool background : {false, true}) {
            cloud::CloudState state = signed_in();
            set_job_in_flight(state, background);
            // Behind a background job only a taken queue slot drops the job.
            if (background) state.queued_job = cloud::job_health();
            state.status = "shown before";
            if (block)
                state.block_player("ana");
            else
                state.join_group("abcd-efgh");
            EXPECT_EQ(state.status, "shown before") << (block ? "block" : "join") << (background ? ", background" : "");
        }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(AccountStarters, AChildsContentChangesLocallyOnlyWhenItsJobGoesOut) {
    cloud::CloudState state = signed_in();
    protocol::FamilyMember kid;
    kid.account = {"k1", "kid"};
    state.family = {kid};
    protocol::ContentSettings strict;
    strict.only_approved = true;

    set_job_in_flight(state, false);
    EXPECT_EQ(state.change_child_content("kid", strict), cloud::JobStart::Dropped);
    EXPECT_FALSE(state.family[0].content.only_approved) << "the server never got it";

    set_job_in_flight(state, true);
    EXPECT_EQ(state.change_child_content("kid", strict), cloud::JobStart::Queued);
    EXPECT_TRUE(state.family[0].content.only_approved);
    EXPECT_EQ(state.change_child_content("kid", {}), cloud::JobStart::Dropped) << "the slot is taken";
    EXPECT_TRUE(state.family[0].content.only_approved);
}

TEST_F(AccountStarters, APromptSignedInJoinsAtOnceOnTheGroupsTab) {
    cloud::CloudState state = signed_in();
    api.reply_next({200, {}, kJoinAnswer});
    cloud::ui::join_group_prompt(state, {"ABCDEFGH", api.url()});
    EXPECT_TRUE(state.account_open);
    EXPECT_EQ(state.account_tab, cloud::ui::kGroupsTab);
    EXPECT_EQ(state.invite_code, "ABCD-EFGH");
    EXPECT_EQ(state.server, api.url()) << "nobody is switched away while signed in";
    ASSERT_TRUE(settle(state));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(api.requests()[0].body, R"({"code":"ABCDEFGH"})");
}

TEST_F(AccountStarters, APromptSignedOutKeepsTheCodeForTheNextSignIn) {
    cloud::CloudState state = fresh();
    state.server = "https://old.test";
    state.load_config(saves);
    cloud::ui::join_group_prompt(state, {"ABCDEFGH", api.url()});
    EXPECT_EQ(state.account_tab, cloud::ui::kAccountTab);
    EXPECT_EQ(state.pending_invite_code, "ABCDEFGH");
    EXPECT_EQ(state.status, "Sign in to join group with code ABCD-EFGH");
    EXPECT_EQ(state.server, api.url()) << "signed out and unlocked: the link's server";
    EXPECT_TRUE(state.server_editor_open) << "the address about to be signed in to is shown";
    EXPECT_FALSE(state.job);

    state.token = "tok";
    state.account = protocol::Account{"a1", "ada"};
    api.reply_next({200, {}, kJoinAnswer});
    state.apply_event(saves, cloud::CloudEvent::Refreshed{}, false);
    EXPECT_FALSE(state.pending_invite_code);
    ASSERT_TRUE(settle(state));
    ASSERT_FALSE(api.requests().empty());
    EXPECT_EQ(api.requests()[0].path, "/api/v1/groups/join");
}

TEST_F(AccountStarters, ALockedDeviceKeepsItsServer) {
    cloud::CloudState state = on_server(api.url());
    state.device_lock = cloud::DeviceLock{"kid", "salt", "pin", api.url()};
    cloud::ui::join_group_prompt(state, {"ABCDEFGH", api.url()});
    EXPECT_EQ(state.server, api.url());
    EXPECT_EQ(state.pending_invite_code, "ABCDEFGH");
}

// A code goes only to the server the link names: signed in or locked elsewhere, the link is
// refused with a word about it, and nothing is kept to send later.
TEST_F(AccountStarters, ALinkForAnotherServerSendsNothingWhereTheServerStays) {
    struct Case {
        const char* name;
        std::function<cloud::CloudState()> state;
    };
    for (const Case& test : {
             Case{"signed in", [&] { return signed_in(); }},
             Case{"a locked device", [&] {
                      cloud::CloudState state = on_server(api.url());
                      state.device_lock = cloud::DeviceLock{"kid", "salt", "pin", api.url()};
                      return state;
                  }},
         }) {
        SCOPED_TRACE(test.name);
        cloud::CloudState state = test.state();
        const bool was_signed_in = state.account.has_value();
        cloud::ui::join_group_prompt(state, {"ABCDEFGH", "https://x.test"});
        EXPECT_EQ(state.status, "This join link is for another server, https://x.test: sign in there to join");
        EXPECT_EQ(state.server, api.url());
        EXPECT_EQ(state.pending_invite_code, std::nullopt);
        EXPECT_FALSE(state.job);
        if (was_signed_in) {
            state.apply_event(saves, cloud::CloudEvent::Refreshed{}, false);
            EXPECT_FALSE(state.job) << "nothing waits for a refresh either";
        }
        EXPECT_TRUE(api.requests().empty());
    }
}

// Until the server has answered for a kept session, and after a check that failed, the
// session counts as signed in: a link for another server is refused and neither server gets it.
TEST_F(AccountStarters, AKeptSessionKeepsItsServerWhenALinkNamesAnother) {
    ApiServer stranger;
    for (const bool check_failed : {false, true}) {
        SCOPED_TRACE(check_failed ? "after a failed check" : "while it is being confirmed");
        std::filesystem::create_directories(saves);
        cloud::Settings settings;
        settings.server = api.url();
        ASSERT_TRUE(base::write_file_atomic(saves / "cloud.json", cloud::settings_json(settings)));
        ASSERT_TRUE(sys::secrets::set(cloud::credential_key(api.url()), "tok-kept"));
        api.route("GET", "/api/v1/auth/me", {check_failed ? ScriptedReply{503} : ScriptedReply{200, {}, kMeJson}});
        api.route("POST", "/api/v1/groups/join", {{200, {}, kJoinAnswer}});
        queue_refresh(api);
        cloud::CloudState state = fresh();
        state.load_config(saves);  // starts the check of the kept session
        if (check_failed) {
            ASSERT_TRUE(settle(state));
        }
        ASSERT_TRUE(state.job || state.reconnect_at);

        cloud::ui::join_group_prompt(state, {"ABCDEFGH", stranger.url()});
        EXPECT_EQ(state.server, api.url());
        EXPECT_EQ(state.token, "tok-kept");
        EXPECT_FALSE(state.server_editor_open);
        EXPECT_EQ(state.pending_invite_code, std::nullopt) << "the code is another server's";
        ASSERT_TRUE(settle(state));
        if (!check_failed) EXPECT_TRUE(state.account) << "the kept session was confirmed by its own server";
        EXPECT_FALSE(std::ranges::any_of(api.requests(), [](const SeenRequest& r) {
            return r.path == "/api/v1/groups/join";
        })) << "the code never reaches the kept session's server";
        EXPECT_EQ(cloud::read_settings(*base::read_file(saves / "cloud.json")).server, api.url());
        EXPECT_TRUE(stranger.requests().empty());
    }
}

// A link's server passes the same rules as a typed one; a refused one refuses the link.
TEST_F(AccountStarters, ALinkWhoseServerBreaksTheUrlRulesIsRefused) {
    const std::string not_full = "Enter a full server URL";
    const std::string not_origin =
        "Use an HTTPS server origin, or HTTP on this device or (in development builds) your local network";
    const std::pair<std::string, std::string> cases[] = {
        {"file:///etc/passwd", not_origin},
        {"javascript:alert(1)", not_origin},
        {"https://x.test\n\x1b]0;owned\x07", not_full},
        {"https://x\xff\xfe.test", not_full},
        {"https://me:secret@x.test", not_origin},
        {"https://" + std::string(100 * 1024, 'a') + ".test", not_full},
    };
    for (const auto& [server, sentence] : cases) {
        SCOPED_TRACE(server.substr(0, 40));
        cloud::CloudState state = on_server(api.url());
        cloud::ui::join_group_prompt(state, {"ABCDEFGH", server});
        EXPECT_EQ(state.status, sentence);
        EXPECT_EQ(state.server, api.url());
        EXPECT_FALSE(state.server_editor_open);
        EXPECT_FALSE(state.pending_invite_code);
        EXPECT_TRUE(state.account_open) << "where the sentence shows";
    }
}
