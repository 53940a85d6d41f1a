// Signing in, staying signed in across a restart, signing out and the refresh, against the
// recording loopback server (plain and HTTPS).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/files.h"
#include "cloud/api/client.h"
#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "http/perform.h"
#include "silent_server.h"
#include "sys/log.h"
#include "sys/secrets.h"
#include "test_certificate.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// Each test queues the server's replies, starts a job or lets the state start one, calls settle()
// until the work is done and then looks at the requests, the state and what was stored. Replies
// must be queued first and in request order, because a successful sign-in or session check goes
// straight on to the refresh.
class Session : public CloudStateTest {
protected:
    void TearDown() override {
        // Both settings belong to the process and not to the fixture. The HTTPS test changes the
        // first and the silent server test the second; undoing them here also works when a test
        // stops at a failed assertion.
        http::trust_only_ca_for_tests("");
        cloud::api::set_request_deadline_for_tests(std::chrono::seconds(30));
    }

    // Signs in as ada with a fresh token and lets the refresh that follows run.
    void sign_in(cloud::CloudState& state) {
        // The login takes the first reply, and the refresh that follows takes the rest. Queued the
        // other way round, the login would be answered with refresh data.
        api.reply_next({200, {}, kSessionJson});
        queue_refresh(api);
        state.username = "ada";
        state.password = "secret";
        // The job gets its own copy of what the form fields hold. The fields are filled as well,
        // so that a test can see the password being cleared afterwards.
        state.start_job(cloud::job_sign_in(state.username, state.password));
        ASSERT_TRUE(settle(state));
    }

    // Every file under the private home and the saves folder, read whole.
    std::vector<std::string> every_file() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.folder().path()))
            if (entry.is_regular_file()) out.push_back(base::read_file(entry.path()).value_or(""));
        return out;
    }
};

}  // namespace

TEST_F(Session, SigningInSendsNoKeptTokenThenRefreshesEverythingInOrder) {
    cloud::CloudState state = on_server(api.url());
    state.token = "tok-kept";
    state.recommend_filters = {true, false, true};
    sign_in(state);

    const auto seen = api.requests();
    // The login followed by the full refresh, compared as one list, so order and number of
    // requests both count.
    std::vector<std::string> expected{"/api/v1/auth/login"};
    expected.insert(expected.end(), kRefreshPaths.begin(), kRefreshPaths.end());
    EXPECT_EQ(paths_of(seen), expected);
    EXPECT_FALSE(seen[0].header("Authorization")) << "a sign-in never carries the kept token";
    EXPECT_EQ(seen[0].body, R"({"username":"ada","password":"secret"})");
    // Index 0 is the login, so 3 is the third request of the refresh. The filters {true, false,
    // true} arrive there as 1, 0, 1.
    EXPECT_EQ(seen[3].query, "exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1");
    // Starts at 1 to leave out the login. From there on the new token has to be used, not the
    // "tok-kept" that the state held before.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].header("Authorization"), "Bearer tok-fresh") << seen[i].path;

    EXPECT_EQ(state.account, (protocol::Account{"a1", "ada"}));
    EXPECT_EQ(state.token, "tok-fresh");
    EXPECT_EQ(state.password, "");
    EXPECT_EQ(state.status, "Connected");
    EXPECT_TRUE(state.lists_loaded);
    ASSERT_EQ(state.projects.size(), 1u);
    EXPECT_EQ(state.groups.size(), 1u);
    EXPECT_EQ(state.blocked, (std::vector<protocol::Account>{{"b1", "bully"}}));
    EXPECT_EQ(state.recommend_filters, (protocol::RecommendFilters{true, false, true}));
    // The token goes into the secrets store under a key made from the server's address. The exact
    // comparison of cloud.json below shows that neither token nor password is written there.
    EXPECT_EQ(sys::secrets::get(cloud::credential_key(api.url())), "tok-fresh");
    EXPECT_EQ(base::read_file(saves / "cloud.json").value_or(""),
              R"({"server":")" + api.url() + R"(","servers":[")" + api.url() + R"("],"username":"ada"})");
}

TEST_F(Session, AWrongPasswordKeepsTheKeptSession) {
    cloud::CloudState state = on_server(api.url());
    state.token = "tok-kept";
    // During a sign-in a 401 means a wrong password, not an expired session. The message is the
    // app's own, not the server's "nope", and the kept token stays.
    api.reply_next({401, {}, R"({"error":"nope"})"});
    state.start_job(cloud::job_sign_in("ada", "wrong"));
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Invalid username or password.");
    EXPECT_EQ(state.error, "Invalid username or password.");
    EXPECT_EQ(state.token, "tok-kept");
    // The login alone: a refused sign-in must not start a refresh.
    EXPECT_EQ(api.requests().size(), 1u);
}

TEST_F(Session, AFailingHealthCheckIsSilentAndAFailingListStopsTheRefresh) {
    cloud::CloudState state = on_server(api.url());
    state.token = "tok";
    state.account = protocol::Account{"a1", "ada"};
    // Only the health check fails here. The project that arrives below shows that the refresh went
    // on past it.
    queue_refresh(api, {500});
    state.refresh();
    EXPECT_TRUE(state.job_is_background);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.projects.size(), 1u);
    EXPECT_EQ(state.status, "") << "a background refresh leaves the status";

    // Seven good replies, then the failing one for the groups. The first refresh made 10 requests,
    // so the total is 10 + 7 + 1 = 18 and the second one starts at index 10.
    for (const char* body : {kHealthJson, "[]", "[]", "[]", kAuthStatusJson, "[]", kFriendsJson})
        api.reply_next({200, {}, body});
    api.reply_next({503, {}, R"({"error":"Groups are resting"})"});
    // Unlike refresh() above, this one reports its result in the status.
    state.start_refresh();
    ASSERT_TRUE(settle(state));
    const auto seen = paths_of(api.requests());
    ASSERT_EQ(seen.size(), 18u);
    EXPECT_EQ(seen.back(), "/api/v1/groups") << "nothing after the failing request";
    EXPECT_EQ(seen[10], "/api/v1/health");
    EXPECT_EQ(state.status, "Groups are resting");
    // The second refresh had already received empty lists before it failed. Still having one
    // project shows that results are taken over together at the end and not one by one.
    EXPECT_EQ(state.projects.size(), 1u) << "nothing of a partial refresh arrives";
    EXPECT_EQ(state.groups.size(), 1u);
}

TEST_F(Session, SignedOutTheRefreshFetchesOnlyTheCatalogue) {
    cloud::CloudState state = on_server(api.url());
    state.token = "tok";  // kept, not confirmed
    api.reply_next({200, {}, kHealthJson});
    // Two replies are enough: without a confirmed account the refresh asks for health and the
    // catalogue and leaves out the personal lists.
    api.reply_next({200, {}, "[]"});
    state.recommend_filters = {false, true, false};
    state.refresh();
    ASSERT_TRUE(settle(state));
    const auto seen = api.requests();
    EXPECT_THAT(paths_of(seen), ElementsAre("/api/v1/health", "/api/v1/mods"));
    EXPECT_EQ(seen[1].query, "exclude_liked_hidden=0&exclude_hated_liked=1&taste_boost=0");
    EXPECT_TRUE(state.sync_scan_needed);
}

TEST_F(Session, AKeptSessionSurvivesARestartWithATrailingSlashInTheVariable) {
    {
        // The inner block ends the first state before the second one is made, as a restart would.
        // What the second one knows has to come from storage.
        cloud::CloudState state = on_server(api.url());
        sign_in(state);
    }
    sys::secrets::reset();  // a new process
    // The session was stored under the address without the slash. Finding it again shows that both
    // spellings lead to the same credential key.
    server_variable.set(api.url() + "/");
    api.reply_next({200, {}, kMeJson});
    queue_refresh(api);
    // The server also recorded the first sign-in, so this count is the index of the first request
    // after the restart.
    const std::size_t before = api.requests().size();
    cloud::CloudState state = fresh();
    // Loading the settings finds the token and starts the session check by itself; the test starts
    // no job.
    state.load_config(saves);
    EXPECT_EQ(state.token, "tok-fresh");
    EXPECT_TRUE(state.busy()) << "the kept session is checked at once";
    ASSERT_TRUE(settle(state));
    const auto seen = api.requests();
    ASSERT_GT(seen.size(), before);
    EXPECT_EQ(seen[before].path, "/api/v1/auth/me");
    EXPECT_EQ(seen[before].header("Authorization"), "Bearer tok-fresh");
    EXPECT_EQ(state.account, (protocol::Account{"a1", "ada"}));
    EXPECT_EQ(state.status, "Connected");
}

TEST_F(Session, ARefusedKeptSessionIsForgottenWithItsCredential) {
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(api.url()), "tok-old"));
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key("https://other.test"), "tok-other"));
    // Queued before the state is made, because on_server() already sets off the check of the kept
    // session.
    api.reply_next({401});
    cloud::CloudState state = on_server(api.url());
    ASSERT_TRUE(settle(state));
    EXPECT_FALSE(state.token);
    // A refused session isn't tried again later, so no time for a reconnect may be set.
    EXPECT_FALSE(state.reconnect_at);
    EXPECT_EQ(state.status, "Session expired. Sign in again.");
    // Drops what the process holds in memory, so the lines below see whether the credential is
    // gone from the store itself.
    sys::secrets::reset();
    EXPECT_FALSE(sys::secrets::get(cloud::credential_key(api.url())));
    EXPECT_EQ(sys::secrets::get(cloud::credential_key("https://other.test")), "tok-other") << "other servers keep theirs";
}

TEST_F(Session, SigningOutForgetsTheSessionButKeepsTheName) {
    cloud::CloudState state = on_server(api.url());
    sign_in(state);
    api.reply_next({204});
    state.start_job(cloud::job_sign_out());
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(api.requests().back().body, "null");
    EXPECT_EQ(state.status, "Signed out");
    EXPECT_FALSE(state.account);
    // The projects belong to the session and go with it, while the groups are still there from the
    // refresh in sign_in().
    EXPECT_TRUE(state.projects.empty());
    EXPECT_EQ(state.groups.size(), 1u) << "the social lists stay until the next refresh";
    EXPECT_EQ(state.username, "ada");
    EXPECT_FALSE(sys::secrets::get(cloud::credential_key(api.url())));
}

TEST_F(Session, OverHttpsSignInAndRefreshSucceedAndTheTokenStaysSealed) {
    // Issued for the loopback address that the client connects to, since the host is checked
    // against the certificate as well as the issuer.
    const TestCertificate certificate("IP:127.0.0.1");
    ApiServer secure(certificate.server());
    // Must come before the first request, or the handshake would fail on an issuer that nobody
    // knows.
    http::trust_only_ca_for_tests(certificate.pem());
    cloud::CloudState state = on_server(secure.url());
    secure.reply_next({200, {}, kSessionJson});
    queue_refresh(secure);
    state.start_job(cloud::job_sign_in("ada", "secret"));
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Connected");
    // One login and the 10 requests of a full refresh.
    EXPECT_EQ(secure.requests().size(), 11u);
    EXPECT_EQ(sys::secrets::get(cloud::credential_key(secure.url())), "tok-fresh");
    // The line above shows that the token can be read back, so it is stored somewhere. No file may
    // hold it in plain text, and the recent log lines mustn't show it either.
    for (const std::string& file : every_file()) EXPECT_THAT(file, Not(HasSubstr("tok-fresh")));
    for (const sys::LogLine& line : sys::recent_log_lines(200)) EXPECT_THAT(line.text, Not(HasSubstr("tok-fresh")));
}

TEST_F(Session, NonsenseOrSilenceFromTheServerLosesNothingStored) {
    cloud::CloudState state = on_server(api.url());
    sign_in(state);
    // Taken after the sign-in, to be compared byte for byte once both failures are over.
    const std::string settings = base::read_file(saves / "cloud.json").value_or("");

    // Status 200 with a body that isn't JSON: success by its code, yet nothing in it may replace
    // what is stored.
    api.reply_next({200, {}, "<html>"});
    state.start_job(cloud::job_check_session());
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "The server returned an unexpected response (your app or server may need an update).");

    SilentServer silent;
    // Set before the job starts, so the request to the silent server gives up after 300
    // milliseconds and not after 30 seconds.
    cloud::api::set_request_deadline_for_tests(std::chrono::milliseconds(300));
    state.server = silent.url();
    state.start_job(cloud::job_check_session());
    const auto started = std::chrono::steady_clock::now();
    state.poll(saves);
    // 100 milliseconds is well below the deadline of 300. A poll that waited for the request would
    // take at least that long and fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100)) << "the poll never waits";
    EXPECT_TRUE(state.busy());
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.status, "Could not reach the server. Check your internet connection and try again.");
    // Only a refusal by the server ends a session. After an unreadable or missing answer the
    // token, the account, the settings file and the stored credential are all as before.
    EXPECT_EQ(state.token, "tok-fresh");
    EXPECT_TRUE(state.account);
    EXPECT_EQ(base::read_file(saves / "cloud.json").value_or(""), settings);
    EXPECT_EQ(sys::secrets::get(cloud::credential_key(api.url())), "tok-fresh");
}
