// The starters of the catalogue, project and moderation jobs on a cloud state: what they check
// before a job starts, what they store, and what reaches the recording server.
#include <gtest/gtest.h>

#include "cloud/catalogue_jobs.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/moderation_jobs.h"
#include "cloud/project_jobs.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "scripting/trusted_namespaces.h"

namespace {

// Runs the starters of the cloud state against a recording server and checks which requests come
// out, in which order and with which body. A test builds a state, lines up the server's answers
// with reply_next in the order the requests will arrive, calls a starter and lets settle bring the
// job to its end. Checks placed before settle see what a starter does at once, such as storing a
// value or refusing to start; checks after it see what the job's event left in the state. Requests
// are compared as single lines of method, path and body, so a missing, extra or swapped request
// fails the comparison too.
std::vector<std::string> lines_of(const std::vector<SeenRequest>& seen) {
    std::vector<std::string> out;
    for (const SeenRequest& request : seen) out.push_back(request_line(request));
    return out;
}

class Starters : public CloudStateTest {
protected:
    // The trusted namespaces belong to the process, not to a CloudState, so a list set by one test
    // would still be there in the next one.
    void TearDown() override { scripting::set_trusted_namespaces({}); }

    // Sets token and account directly, without a session check, so the recorded requests come from
    // the starter under test alone. The filters are set to all false because a new state has them
    // all true, and tests need a known value to change from. account_status stays unset, so nobody
    // is a moderator until a test says so.
    cloud::CloudState signed_in() {
        cloud::CloudState state = on_server(api.url());
        state.token = "tok";
        state.account = protocol::Account{"a1", "ada"};
        state.recommend_filters = {false, false, false};
        return state;
    }
};

}  // namespace

TEST_F(Starters, FiltersAreStoredAndSentOnlyWhenTheyChange) {
    cloud::CloudState state = signed_in();
    state.status = "Connected";
    // These are the values signed_in() stored. The setter compares before it starts anything, so
    // the status is not replaced by the working text either.
    state.set_recommend_filters({false, false, false});
    EXPECT_FALSE(state.job) << "the stored filters again send nothing";
    EXPECT_EQ(state.status, "Connected");

    // A real change costs two requests: the POST is answered with an empty 204, then the catalogue
    // is fetched again and gets an empty list. Swapping these two lines would hand the list to the
    // POST.
    api.reply_next({204});
    api.reply_next({200, {}, "[]"});
    state.set_recommend_filters({true, false, true});
    // Checked before settle: the new filters are in the state as soon as the setter returns, not
    // when the server has answered.
    EXPECT_EQ(state.recommend_filters, (protocol::RecommendFilters{true, false, true}));
    ASSERT_TRUE(settle(state));
    // The same three values travel in two forms: true, false, true as JSON booleans in the POST,
    // and as 1, 0, 1 in the query of the catalogue request.
    EXPECT_EQ(lines_of(api.requests()),
              (std::vector<std::string>{
                  R"(POST /api/v1/mods/filters {"exclude_liked_hidden":true,"exclude_hated_liked":false,"taste_boost":true})",
                  "GET /api/v1/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1"}));
}

TEST_F(Starters, FiltersChangedWhileSignedOutRefetchTheCatalogueWithoutTellingTheServer) {
    cloud::CloudState state = on_server(api.url());
    state.recommend_filters = {false, false, false};
    // Without a token the change leads to a health check followed by the catalogue, so the health
    // answer must be queued first.
    api.reply_next({200, {}, kHealthJson});
    api.reply_next({200, {}, "[]"});
    state.set_recommend_filters({true, false, true});
    ASSERT_TRUE(settle(state));
    // No POST to the filters endpoint, since there is no account to store them for. The choice
    // still takes effect, because the catalogue request carries it in its query.
    EXPECT_EQ(lines_of(api.requests()),
              (std::vector<std::string>{"GET /api/v1/health",
                                        "GET /api/v1/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1"}));
}

TEST_F(Starters, FiltersChangedDuringAForegroundJobAreKeptButTheJobIsDropped) {
    cloud::CloudState state = signed_in();
    // The second argument tells whether the pretended job is a background one. Here it is a
    // foreground job, behind which nothing may wait.
    set_job_in_flight(state, false);
    state.set_recommend_filters({true, true, false});
    // Storing comes before the attempt to start the job, so the choice survives although the start
    // is refused.
    EXPECT_EQ(state.recommend_filters, (protocol::RecommendFilters{true, true, false}));
    EXPECT_FALSE(state.queued_job);
}

TEST_F(Starters, MarksNeedASignedInAccountAndStaffMarksAModerator) {
    cloud::CloudState state = on_server(api.url());
    // Neither call may set the job, so one check after both covers the two starters.
    state.recommend_experience("@ada/racer", true);
    state.mark_not_interested("@ada/racer", true);
    EXPECT_FALSE(state.job) << "signed out";

    state = signed_in();
    // A token is not enough for a staff mark: an account status that has not arrived counts the
    // same as one without the moderator flag.
    state.staff_recommend("@ada/racer", true);
    EXPECT_FALSE(state.job) << "no account status";
    state.account_status.emplace();
    state.account_status->moderator = false;
    state.staff_recommend("@ada/racer", true);
    EXPECT_FALSE(state.job) << "not a moderator";
    // The refusals above are made locally; the server is not asked to decide them.
    EXPECT_TRUE(api.requests().empty());

    state.account_status->moderator = true;
    api.reply_next({204});
    api.reply_next({200, {}, "[]"});
    // Taking a mark back uses the same starter and the same endpoint, with "on" false in the body.
    state.staff_recommend("@ada/racer", false);
    ASSERT_TRUE(settle(state));
    // Looks at the first request alone, the mark itself; what the job fetches afterwards is not
    // compared here.
    EXPECT_EQ(lines_of(api.requests()).front(), R"(POST /api/v1/moderation/recommend {"experience":"@ada/racer","on":false})");
}

TEST_F(Starters, OfTwoRecommendationsInOneFrameTheSecondIsDropped) {
    cloud::CloudState state = signed_in();
    api.reply_next({204});
    api.reply_next({200, {}, "[]"});
    state.recommend_experience("@ada/one", true);
    // No poll lies between the two calls, so the first job still holds the slot even if its thread
    // has already finished. A foreground job has no queue behind it, and the second call has no
    // effect.
    state.recommend_experience("@ada/two", true);
    EXPECT_FALSE(state.queued_job);
    EXPECT_EQ(state.status, cloud::kWorkingText) << "the second is dropped without a word";
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()),
              (std::vector<std::string>{R"(POST /api/v1/mods/recommend {"experience":"@ada/one","on":true})",
                                        "GET /api/v1/mods?exclude_liked_hidden=0&exclude_hated_liked=0&taste_boost=0"}));
}

TEST_F(Starters, AJobThatCanNeitherStartNorWaitIsDroppedWithoutAWord) {
    using Start = void (*)(cloud::CloudState&);
    // Lambdas without captures convert to plain function pointers, which lets the table hold them.
    // The arguments are chosen so that each starter passes its own checks and has a real change to
    // send; the occupied job slot is then the one reason left for doing nothing.
    const std::pair<const char*, Start> starters[] = {
        {"recommend", [](cloud::CloudState& s) { s.recommend_experience("@ada/racer", true); }},
        {"not interested", [](cloud::CloudState& s) { s.mark_not_interested("@ada/racer", true); }},
        {"staff recommend", [](cloud::CloudState& s) { s.staff_recommend("@ada/racer", true); }},
        {"filters", [](cloud::CloudState& s) { s.set_recommend_filters({true, false, false}); }},
        {"namespace claim", [](cloud::CloudState& s) { s.claim_namespace("ada"); }},
    };
    // Five starters behind a foreground and a background job make ten cases.
    for (const auto& [name, start] : starters)
        for (const bool background : {false, true}) {
            // A new state for each case: with a shared one, the filters would already be stored
            // after the first pass and the second would stop at the comparison instead of at the
            // job slot.
            cloud::CloudState state = signed_in();
            state.account_status.emplace();
            // Needed by the staff mark, which would otherwise return before it reaches the job
            // slot.
            state.account_status->moderator = true;
            set_job_in_flight(state, background);
            // Behind a background job only a taken queue slot drops the job.
            if (background) state.queued_job = cloud::job_health();
            // A marker text: a starter that wrote the working text or an error would replace it.
            state.status = "shown before";
            start(state);
            EXPECT_EQ(state.status, "shown before") << name << (background ? ", background" : ", foreground");
        }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(Starters, ProjectDetailsAskForTheAccessListOnlyOfTheOwner) {
    cloud::CloudState state = signed_in();
    state.load_project_details();
    EXPECT_FALSE(state.job) << "no project open";
    state.projects = {protocol::Project{"p1", "Racer", {"a1", "ada"}, protocol::ProjectRole::Collaborator, {}, {}}};
    // The open project is looked up among the account's projects by id. "p9" is not in the list,
    // so its role is unknown and nothing is fetched.
    state.open_project = "p9";
    state.load_project_details();
    EXPECT_FALSE(state.job) << "the open project is not the account's";

    state.open_project = "p1";
    // One old entry is put in so that the emptying below can be seen. A single answer is queued
    // because a collaborator's load makes a single request.
    state.project_access = {protocol::AccessEntry{}};
    api.reply_next({200, {}, "[]"});
    state.load_project_details();
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()), (std::vector<std::string>{"GET /api/v1/projects/p1/revisions"}));
    EXPECT_TRUE(state.project_access.empty());

    // The role is read again at the next load, so the same project now asks for revisions and then
    // for the access list.
    state.projects.front().role = protocol::ProjectRole::Owner;
    api.reply_next({200, {}, "[]"});
    api.reply_next({200, {}, R"([{"account":["b1","bob"],"role":"tester"}])"});
    state.load_project_details();
    ASSERT_TRUE(settle(state));
    // The server keeps all requests of the test, so the newest is at the back; the earlier
    // revision requests are still in front of it.
    EXPECT_EQ(lines_of(api.requests()).back(), "GET /api/v1/projects/p1/access");
    EXPECT_EQ(state.project_access.size(), 1u);

    api.reply_next({200, {}, "[]"});
    state.load_project_errors();
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()).back(), "GET /api/v1/projects/p1/errors");
    // The answer was an empty list, yet the field is set: "loaded and none" differs from "not
    // loaded".
    EXPECT_TRUE(state.error_reports);
}

TEST_F(Starters, AClaimedNamespaceReplacesTheAccountsList) {
    cloud::CloudState state = signed_in();
    state.namespaces = {"ada"};
    // The server answers with the account's whole list, not with the new name alone. Appending it
    // to the stored list would give "ada" twice.
    api.reply_next({200, {}, R"(["ada","zed"])"});
    state.claim_namespace("zed");
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()), (std::vector<std::string>{R"(POST /api/v1/namespaces {"name":"zed"})"}));
    EXPECT_EQ(state.namespaces, (std::vector<std::string>{"ada", "zed"}));
    EXPECT_EQ(state.status, "Namespace claimed");
}

TEST_F(Starters, SavingNoTrustedNamespacesClearsThemEvenWhenTheReloadFails) {
    // An earlier list is put in place first; without it, a save that applied nothing would pass as
    // well.
    scripting::set_trusted_namespaces(std::vector<std::string>{"old"});
    cloud::CloudState state = signed_in();
    state.trusted_namespaces_text = "old";
    api.reply_next({200, {}, "[]"});
    // The save itself is accepted. The failure belongs to the second request, which reloads the
    // moderation queue.
    api.reply_next({502, {}, R"({"error":"queue is down"})"});
    // Splitting " , " at the comma gives two blank parts. Both are dropped, so an empty list is
    // sent rather than two empty names.
    state.start_job(cloud::job_trusted_namespaces(cloud::endpoints::trusted_namespaces_request(" , ")));
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()),
              (std::vector<std::string>{R"(POST /api/v1/moderation/trusted_namespaces {"namespaces":[]})",
                                        "GET /api/v1/moderation"}));
    EXPECT_EQ(scripting::trusted_namespaces(), std::vector<std::string>{"morvic"}) << "only the built-in one is left";
    // The text comes from the "error" field of the answer's body and stands in place of a general
    // HTTP message.
    EXPECT_EQ(state.error, "queue is down");
}

TEST_F(Starters, IdsThatLookLikePathsStayOneEncodedSegment) {
    cloud::CloudState state = signed_in();
    // A standing answer, not a single one as with reply_next: three ids with two actions each, and
    // any reload after them, all get it.
    api.reply({204});
    for (const std::string id : {"../../auth/logout", "a/b?c=d#e", ".."}) {
        state.start_job(cloud::job_moderation_action(cloud::ModerationDecision::DismissReport, id));
        ASSERT_TRUE(settle(state));
        state.start_job(cloud::job_moderation_plain_action(cloud::LiftHold{id}));
        ASSERT_TRUE(settle(state));
    }
    std::vector<std::string> paths;
    // Reloads that follow an action are left out; the ids appear in the POST paths.
    for (const SeenRequest& seen : api.requests())
        if (seen.method == "POST") paths.push_back(seen.path);
    // Slash, question mark, equals sign and hash are percent-encoded, and so are dots. A bare ".."
    // segment is resolved by URL rules and would shorten the path, so it has to go out as %2E%2E.
    // The slash before "lift" is part of the endpoint and stays as it is.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/api/v1/moderation/reports/%2E%2E%2F%2E%2E%2Fauth%2Flogout",
                         "/api/v1/moderation/holds/%2E%2E%2F%2E%2E%2Fauth%2Flogout/lift",
                         "/api/v1/moderation/reports/a%2Fb%3Fc%3Dd%23e",
                         "/api/v1/moderation/holds/a%2Fb%3Fc%3Dd%23e/lift",
                         "/api/v1/moderation/reports/%2E%2E",
                         "/api/v1/moderation/holds/%2E%2E/lift",
                     }));
}

TEST_F(Starters, HugeListsAndQueuesOfTheWrongShapeFailWithTheRequestsSentence) {
    cloud::CloudState state = signed_in();
    std::vector<std::string> many(50'000, "ns");
    std::string answer = "[";
    // Builds the JSON by hand, with a comma before every name but the first. Each name takes 4
    // characters, so the text has 200,000 + 49,999 + 2 = 250,001.
    for (std::size_t i = 0; i < many.size(); ++i) answer += i ? ",\"ns\"" : "\"ns\"";
    answer += "]";
    api.reply_next({200, {}, answer});
    api.reply_next({200, {}, R"({"reports":[],"flags":[],"pending":[],"holds":[{"id":1}]})"});
    state.start_job(cloud::job_trusted_namespaces({many}));
    ASSERT_TRUE(settle(state));
    ASSERT_EQ(api.requests().size(), 2u);
    // The empty frame already contains the two brackets, so they are taken off the list's length:
    // 17 + 250,001 - 2 = 250,016 bytes.
    EXPECT_EQ(api.requests().front().body.size(), std::string(R"({"namespaces":[]})").size() + answer.size() - 2);
    // The 50,000 equal names collapse into one, and the saved list is applied although the reload
    // after it fails on the malformed hold.
    EXPECT_EQ(scripting::trusted_namespaces(), (std::vector<std::string>{"morvic", "ns"}));
    ASSERT_TRUE(state.error);
    EXPECT_TRUE(state.error->starts_with("The server returned an unexpected response")) << *state.error;
    EXPECT_FALSE(state.moderation);

    // A queue too large for any answer.
    api.reply_next({200, {}, "[" + std::string(cloud::api::kMaxResponseBytes, ' ') + "]"});
    // The queued body is two bytes over the limit, the brackets around exactly kMaxResponseBytes
    // blanks. It is valid JSON for an empty list, so its size is what gets it refused.
    state.start_job(cloud::job_load_moderation());
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.error, "Server response exceeds the package limit");
}

TEST_F(Starters, ServerTextsAreFetchedOncePerComparison) {
    cloud::CloudState state = signed_in();
    state.load_server_texts();
    EXPECT_FALSE(state.job) << "no comparison";
    state.submit.comparison.emplace();
    // The new comparison has no project id and no release. The starter answers on the spot with an
    // empty set of texts, which marks the question as settled without a job.
    state.load_server_texts();
    ASSERT_TRUE(state.submit.comparison->server_texts) << "nothing to fetch for a mod never uploaded";
    EXPECT_TRUE(state.submit.comparison->server_texts->empty());
    EXPECT_FALSE(state.job);

    // Emplacing again replaces the whole comparison, so the empty texts from above are gone and a
    // fetch is possible.
    state.submit.comparison.emplace();
    state.submit.comparison->project_id = "p1";
    state.submit.comparison->release = {"r1", "1.0.0"};
    api.reply_next({500});
    state.load_server_texts();
    EXPECT_TRUE(state.submit.comparison->fetching_server_texts);
    // The flag went up when the first call started its job, so this call must not lead to a second
    // download; the single request below shows it.
    state.load_server_texts();
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(lines_of(api.requests()), (std::vector<std::string>{"GET /api/v1/projects/p1/revisions/r1/package"}));
    // A failed fetch lowers the flag as well, otherwise the comparison would go on counting as
    // being fetched.
    EXPECT_FALSE(state.submit.comparison->fetching_server_texts);
    EXPECT_EQ(state.status, "Server returned HTTP 500");
}
