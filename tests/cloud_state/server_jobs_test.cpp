// The moderation, project and catalogue jobs against the recording server: each run once
// directly and once out of the queue slot behind a background job, with the same requests
// and the same event.
#include <gtest/gtest.h>

#include <functional>

#include "base/base64.h"
#include "cloud/api/server_url.h"
#include "cloud/catalogue_jobs.h"
#include "cloud/moderation_jobs.h"
#include "cloud/project_jobs.h"
#include "cloud_state_fixture.h"
#include "job_run.h"
#include "scripting/trusted_namespaces.h"

namespace {

using cloud::CloudEvent;
namespace p = protocol;

// The answer to each successful reload of the moderation queue. The expected Moderation event is
// built from this same text.
const std::string kQueueJson = R"({"reports":[],"flags":[],"pending":[],"trusted_namespaces":["ada","bob"]})";
// "attribution" and "publisher" are records written as arrays of their values in order. The
// constants below join this text into theirs, so it has to be defined before them: globals of one
// source file are initialised from top to bottom.
const std::string kReleaseJson = R"({"visibility":"public","active":true,"attribution":["r1","@ada/racer","1.0.0","h1"],)"
                                 R"("publisher":["a1","ada"],"permissions":["rooms:play"],"published":true})";
const std::string kModsJson = "[" + kReleaseJson + "]";
const std::string kRevisionsJson =
    R"([{"project_id":"p1","release":)" + kReleaseJson + R"(,"uploaded_by":["a1","ada"],"entry":"main.rn"}])";
const std::string kAccessJson = R"([{"account":["b1","bob"],"role":"collaborator"}])";
// first_at is negative, so a time below zero has to survive reading and writing too.
const std::string kErrorsJson = R"([{"id":"e","release_id":"r1","version":"1.0.0","message":"m","platform":"windows",)"
                                R"("engine":"0.4.0","count":2,"first_at":-1,"last_at":5}])";
const std::string kGrantJson = R"({"token":"grant-secret","grant":{"id":"g","mod_release":["r1","@ada/racer","1.0.0","h1"],)"
                               R"("permissions":["rooms:play"],"expires_at":1000,"revoked":false}})";
const std::string kHoldJson = R"({"id":"h","scope":"namespace","target":"spam","reason":"server_issue","held_at":1})";
// The path relative to the API root, as the catalogue jobs take it. The jobs load this list again
// after a change, so the same text also makes up the expected GET line.
const std::string kFilteredMods = "/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1";
const std::string kGetFilteredMods = "GET /api/v1" + kFilteredMods;

// A revision's package with a text file, a binary file, a file that is no Base64 and an asset.
std::string package_json() {
    // Only "main.rn" should come out as text. The binary file is built with an explicit length of
    // 4, since its third byte is zero and a plain C string would end after two. The "*" in
    // "broken.rn" is no Base64 character. The asset carries a URL and no data, and the expected
    // requests show that it isn't fetched.
    const std::string revision =
        R"({"project_id":"p1","release":)" + kReleaseJson + R"(,"uploaded_by":["a1","ada"],"entry":"main.rn"})";
    return R"({"revision":)" + revision + R"(,"package":{"name":"racer","version":"1.0.0","entry":"main.rn",)" +
           R"("permissions":[],"files":[{"path":"main.rn","data":")" + base::base64_encode("fn main() {}\n") +
           R"("},{"path":"logo.bin","data":")" + base::base64_encode(std::string("\xff\xfe\x00\x01", 4)) +
           R"("},{"path":"broken.rn","data":"*not base64*"}],)" +
           R"("assets":[{"path":"music.ogg","sha256":"ab","size":3,"url":"https://x.test/a"}]}})";
}

// Reads the fixture and writes it again, so that expected text and event text come from the same
// writer and differences in spacing or in the short array form don't count. A fixture that can't
// be read gives a marker with the reason, which then shows up in the failed comparison.
template <typename T>
std::string reparsed(const std::string& json) {
    auto value = p::from_json<T>(json);
    return value ? p::to_json(*value) : "<unreadable fixture: " + value.error() + ">";
}

// The event as one comparable line.
struct EventLine {
        // One overload for each event kind that the cases expect. Each line starts with the kind,
        // so two events with equal content still differ.
        std::string operator()(const CloudEvent::Failed& e) const { return "Failed: " + e.message; }
        std::string operator()(const CloudEvent::Notice& e) const { return "Notice: " + e.text; }
        std::string operator()(const CloudEvent::Saved&) const { return "Saved"; }
        std::string operator()(const CloudEvent::Moderation& e) const { return "Moderation: " + p::to_json(e.queue); }
        std::string operator()(const CloudEvent::Mods& e) const { return "Mods: " + p::to_json(e.mods); }
        std::string operator()(const CloudEvent::NamespaceClaimed& e) const {
            return "NamespaceClaimed: " + p::to_json(e.namespaces);
        }
        std::string operator()(const CloudEvent::ProjectDetails& e) const {
            return "ProjectDetails: " + p::to_json(e.revisions) + " " + p::to_json(e.access);
        }
        std::string operator()(const CloudEvent::ErrorReports& e) const { return "ErrorReports: " + p::to_json(e.reports); }
        std::string operator()(const CloudEvent::ModGrant& e) const { return "ModGrant: " + p::to_json(e.grant); }
        // Success and failure travel in the same event, so the line has to show which it was. The
        // early return also keeps the loop from reading an outcome that holds no value.
        std::string operator()(const CloudEvent::ServerFile& e) const {
            std::string line = "ServerFile " + e.release_id + ":";
            if (!e.outcome) return line + " error " + e.outcome.error();
            for (const auto& [path, text] : *e.outcome) line += " [" + path + "] " + text;
            return line;
        }
    // Chosen only when no overload above fits, because an exact non-template match wins. It lets
    // std::visit compile for the remaining kinds and gives a text that no case expects.
    std::string operator()(const auto&) const { return "another event"; }
};

std::string describe(const CloudEvent& event) { return std::visit(EventLine{}, event.value); }

// `make` is a function and not a finished job because each case runs twice and both runs need a
// new one. `replies` are handed out in order, `requests` are lines in the format of
// request_line(), and `event` is a line from describe().
struct JobCase {
    std::string name;
    std::function<cloud::CloudJob()> make;
    std::vector<ScriptedReply> replies;
    std::vector<std::string> requests;
    std::string event;
};

ScriptedReply ok(std::string body) { return {200, {}, std::move(body)}; }
// A success without a body. Jobs that need no data back have to accept it.
const ScriptedReply kNoContent{204};

// Builds the expected message from the reader's own error, so the cases don't repeat its wording
// and stay right when it changes.
std::string invalid(const std::string& reader_message) { return cloud::api::invalid_server_response(reader_message); }

std::vector<JobCase> job_cases() {
    using cloud::ModerationDecision;
    // Shared by the moderation cases that go through. Whatever the action was, the job ends by
    // loading the queue again and returns that queue as its event.
    const std::string queue_event = "Moderation: " + reparsed<p::ModerationQueue>(kQueueJson);
    const std::string mods_event = "Mods: " + reparsed<std::vector<p::ModRelease>>(kModsJson);
    // The second request of an action that succeeded. Where a case lists no reload, the job has to
    // stop after the first answer.
    const std::string reload = "GET /api/v1/moderation";
    // Each entry gives name, job, replies, requests and event. A POST with nothing to say sends
    // the body null. An empty 204 and a 200 with null both count as done, but {} is an error where
    // nothing was expected. When the action succeeds and the reload fails, the event is the
    // reload's error. A 500 without a body gives a message with the status, and a 401 becomes
    // "Session expired". A tester's details make one request and leave the access list empty,
    // while the owner's make two and fail as a whole if the second does.
    std::vector<JobCase> cases = {
        {"report", [] { return cloud::job_report({p::ReportKind::Player, "bob", p::ReportReason::Bullying}); },
         {kNoContent}, {R"(POST /api/v1/reports {"kind":"player","target":"bob","reason":"bullying"})"},
         "Notice: Thanks: a moderator will look at it"},
        {"lift a hold", [] { return cloud::job_moderation_plain_action(cloud::LiftHold{"h1"}); },
         {kNoContent, ok(kQueueJson)}, {"POST /api/v1/moderation/holds/h1/lift null", reload}, queue_event},
        {"close a dispute", [] { return cloud::job_moderation_plain_action(cloud::CloseDispute{"d1"}); },
         {ok("null"), ok(kQueueJson)}, {"POST /api/v1/moderation/disputes/d1 null", reload}, queue_event},
        {"dismiss a flag", [] { return cloud::job_moderation_plain_action(cloud::DismissFlag{7}); },
         {kNoContent, ok(kQueueJson)}, {"POST /api/v1/moderation/flags/7 null", reload}, queue_event},
        {"action whose reload fails", [] { return cloud::job_moderation_action(ModerationDecision::DismissReport, "r9"); },
         {kNoContent, {500, {}, R"({"error":"queue is down"})"}},
         {R"(POST /api/v1/moderation/reports/r9 {"action":"dismiss"})", reload}, "Failed: queue is down"},
        {"action refused", [] { return cloud::job_moderation_action(ModerationDecision::ApproveClaim, "c1"); },
         {{403, {}, R"({"error":"not a moderator"})"}}, {R"(POST /api/v1/moderation/claims/c1 {"action":"approve"})"},
         "Failed: not a moderator"},
        {"action answered with an object", [] { return cloud::job_moderation_action(ModerationDecision::ApproveRelease, "r1"); },
         {ok("{}")}, {R"(POST /api/v1/moderation/releases/r1 {"approve":true})"},
         "Failed: " + invalid(p::from_json<p::Nothing>("{}").error())},
        {"trusted namespaces", [] { return cloud::job_trusted_namespaces({{"ada", "bob"}}); },
         {ok(R"(["ada","bob"])"), ok(kQueueJson)},
         {R"(POST /api/v1/moderation/trusted_namespaces {"namespaces":["ada","bob"]})", reload}, queue_event},
        {"trusted namespaces answered with no list of texts", [] { return cloud::job_trusted_namespaces({{"ada"}}); },
         {ok(R"({"a":1})")}, {R"(POST /api/v1/moderation/trusted_namespaces {"namespaces":["ada"]})"},
         "Failed: " + invalid(p::from_json<std::vector<std::string>>(R"({"a":1})").error())},
        {"load the queue", [] { return cloud::job_load_moderation(); }, {ok(kQueueJson)}, {reload}, queue_event},
        {"a queue of the wrong shape", [] { return cloud::job_load_moderation(); }, {ok(R"({"reports":7})")}, {reload},
         "Failed: " + invalid(p::from_json<p::ModerationQueue>(R"({"reports":7})").error())},
        {"hold without a note",
         [] { return cloud::job_hold({p::HoldScope::Namespace, "spam", p::HoldReason::ServerIssue, std::nullopt}); },
         {ok(kHoldJson), ok(kQueueJson)},
         {R"(POST /api/v1/moderation/holds {"scope":"namespace","target":"spam","reason":"server_issue","note":null})",
          reload},
         queue_event},
        {"hold answered with no hold",
         [] { return cloud::job_hold({p::HoldScope::Account, "bob", p::HoldReason::Other, "see mail"}); },
         {ok("[]")},
         {R"(POST /api/v1/moderation/holds {"scope":"account","target":"bob","reason":"other","note":"see mail"})"},
         "Failed: " + invalid(p::from_json<p::HoldView>("[]").error())},
        {"remove a collaborator", [] { return cloud::job_remove_collaborator("p1", "bob"); }, {kNoContent},
         {R"(POST /api/v1/projects/p1/access {"username":"bob","role":null})"}, "Saved"},
        {"add a collaborator", [] { return cloud::job_add_collaborator("p1", "bob", p::ProjectRole::Tester); },
         {kNoContent}, {R"(POST /api/v1/projects/p1/access {"username":"bob","role":"tester"})"}, "Saved"},
        {"allow online", [] { return cloud::job_allow_online("r1", {p::Scope::RoomsPlay, p::Scope::RoomsHost}); },
         {ok(kGrantJson)},
         {R"(POST /api/v1/mod-grants {"release_id":"r1","permissions":["rooms:play","rooms:host"],"room_id":null})"},
         "ModGrant: " + reparsed<p::ModGrant>(kGrantJson)},
        {"owner's project details", [] { return cloud::job_project_details("p1", false); },
         {ok(kRevisionsJson), ok(kAccessJson)}, {"GET /api/v1/projects/p1/revisions", "GET /api/v1/projects/p1/access"},
         "ProjectDetails: " + reparsed<std::vector<p::DraftRevision>>(kRevisionsJson) + " " +
             reparsed<std::vector<p::AccessEntry>>(kAccessJson)},
        {"tester's project details", [] { return cloud::job_project_details("p1", true); }, {ok(kRevisionsJson)},
         {"GET /api/v1/projects/p1/revisions"},
         "ProjectDetails: " + reparsed<std::vector<p::DraftRevision>>(kRevisionsJson) + " []"},
        {"details whose access list fails", [] { return cloud::job_project_details("p1", false); },
         {ok(kRevisionsJson), {500}}, {"GET /api/v1/projects/p1/revisions", "GET /api/v1/projects/p1/access"},
         "Failed: Server returned HTTP 500"},
        {"error reports", [] { return cloud::job_project_errors("p1"); }, {ok(kErrorsJson)},
         {"GET /api/v1/projects/p1/errors"},
         "ErrorReports: " + reparsed<std::vector<p::ErrorReportView>>(kErrorsJson)},
        {"delete a project", [] { return cloud::job_delete_project("p1"); }, {kNoContent},
         {"POST /api/v1/projects/p1/delete null"}, "Saved"},
        {"server texts", [] { return cloud::job_server_file("p1", "r1"); }, {ok(package_json())},
         {"GET /api/v1/projects/p1/revisions/r1/package"}, "ServerFile r1: [main.rn] fn main() {}\n"},
        {"server texts that fail", [] { return cloud::job_server_file("p1", "r1"); },
         {{404, {}, R"({"error":"no such revision"})"}}, {"GET /api/v1/projects/p1/revisions/r1/package"},
         "ServerFile r1: error no such revision"},
        {"not interested", [] { return cloud::job_not_interested("@ada/racer", kFilteredMods, true); },
         {kNoContent, ok(kModsJson)},
         {R"(POST /api/v1/mods/not-interested {"experience":"@ada/racer","on":true})", kGetFilteredMods}, mods_event},
        {"recommend", [] { return cloud::job_recommend("@ada/racer", kFilteredMods, false); },
         {kNoContent, ok(kModsJson)},
         {R"(POST /api/v1/mods/recommend {"experience":"@ada/racer","on":false})", kGetFilteredMods}, mods_event},
        {"staff recommend", [] { return cloud::job_staff_recommend("@ada/racer", kFilteredMods, true); },
         {kNoContent, ok(kModsJson)},
         {R"(POST /api/v1/moderation/recommend {"experience":"@ada/racer","on":true})", kGetFilteredMods}, mods_event},
        {"a mark that fails", [] { return cloud::job_recommend("@ada/racer", kFilteredMods, true); },
         {{401}}, {R"(POST /api/v1/mods/recommend {"experience":"@ada/racer","on":true})"},
         "Failed: Session expired. Sign in again."},
        {"set filters", [] { return cloud::job_set_filters(kFilteredMods, {true, false, true}); },
         {kNoContent, ok(kModsJson)},
         {R"(POST /api/v1/mods/filters {"exclude_liked_hidden":true,"exclude_hated_liked":false,"taste_boost":true})",
          kGetFilteredMods},
         mods_event},
        {"claim a namespace", [] { return cloud::job_claim_namespace("zed"); }, {ok(R"(["ada","zed"])")},
         {R"(POST /api/v1/namespaces {"name":"zed"})"}, R"(NamespaceClaimed: ["ada","zed"])"},
    };
    // Every button of the moderation screens, with the path and body it sends.
    const std::vector<std::tuple<ModerationDecision, std::string, std::string>> decisions = {
        {ModerationDecision::ApproveRelease, "releases", R"({"approve":true})"},
        {ModerationDecision::SendBackRelease, "releases", R"({"approve":false})"},
        {ModerationDecision::WithdrawReport, "reports", R"({"action":"withdraw"})"},
        {ModerationDecision::DismissReport, "reports", R"({"action":"dismiss"})"},
        {ModerationDecision::ApproveClaim, "claims", R"({"action":"approve"})"},
        {ModerationDecision::RejectClaim, "claims", R"({"action":"reject"})"},
        {ModerationDecision::SuspendClaim, "claims", R"({"action":"suspend"})"},
        {ModerationDecision::RestoreClaim, "claims", R"({"action":"restore"})"},
        {ModerationDecision::RemoveClaim, "claims", R"({"action":"reject"})"},
    };
    // Turns each row into a case with the id "x1": ApproveRelease expects "POST
    // /api/v1/moderation/releases/x1" with {"approve":true}, then the reload. RejectClaim and
    // RemoveClaim send the same body, so those two cases share a name. `decision` is captured by
    // value because the table is gone by the time the job is made.
    for (const auto& [decision, subject, body] : decisions)
        cases.push_back({"decision " + body + " on " + subject,
                         [decision] { return cloud::job_moderation_action(decision, "x1"); },
                         {kNoContent, ok(kQueueJson)},
                         {"POST /api/v1/moderation/" + subject + "/x1 " + body, reload}, queue_event});
    return cases;
}

// The job's requests and event, as lines; `queued` runs it from the queue slot.
struct Outcome {
    // In the order in which the server saw them. Comparing the whole list catches missing, extra
    // and swapped requests alike.
    std::vector<std::string> requests;
    std::string event;
};

// Runs a case by two routes and brings both into the same form through outcome(). Each run has its
// own server, so its list holds that run's requests alone and a reply left over from one run can't
// answer the next.
class ServerJobs : public CloudStateTest {
protected:
    // The trusted namespaces are set by a free function and not held by the fixture, so they would
    // outlast the test. Emptying them keeps names such as "ada" and "bob" away from later tests.
    void TearDown() override { scripting::set_trusted_namespaces({}); }

    // Dereferenced without a check, since the address comes from the running test server. The
    // token "tok" has to match the header that outcome() looks for.
    cloud::api::CloudClient client_of(ApiServer& server) { return *cloud::api::normalize_server_url(server.url(), "tok"); }

    Outcome run_direct(const JobCase& c) {
        ApiServer server;
        // All replies are queued before the job starts, because the job sends its requests one
        // after another without coming back to the test.
        for (const ScriptedReply& r : c.replies) server.reply_next(r);
        // Calling the job with a client runs it to the end on this thread and returns its event.
        const CloudEvent event = c.make()(client_of(server));
        return outcome(server, event);
    }

    // The job waits behind a background job and is then run as the poll runs a queued one.
    Outcome run_queued(const JobCase& c) {
        ApiServer server;
        for (const ScriptedReply& r : c.replies) server.reply_next(r);
        // The same job and the same kind of client as in run_direct(), so a difference in the
        // outcome can only come from the route.
        const std::optional<CloudEvent> event = run_job(c.make(), client_of(server), JobRoute::Queued);
        // No event means that the job never got through the queue. The text matches no case, so
        // the comparison fails with a readable reason and nothing empty is dereferenced.
        if (!event) return {{}, "not queued"};
        return outcome(server, *event);
    }

    static Outcome outcome(ApiServer& server, const CloudEvent& event) {
        Outcome out{{}, describe(event)};
        for (const SeenRequest& seen : server.requests()) {
            out.requests.push_back(request_line(seen));
            // A request without the token gets a remark added to its line. It then no longer
            // equals the expected one, so every case checks the header without listing it.
            if (seen.header("Authorization") != "Bearer tok") out.requests.back() += " (without the token)";
        }
        return out;
    }
};

}  // namespace

TEST_F(ServerJobs, EachJobSendsItsRequestsInOrderAndEndsInItsEventDirectlyAndFromTheQueue) {
    for (const JobCase& c : job_cases()) {
        // Names the case in each failure message, as all cases share the two comparisons below.
        SCOPED_TRACE(c.name);
        // Both runs are finished before the first comparison, the direct one first, because the
        // braces build the whole list before the loop starts. A wrong result of one route
        // therefore doesn't stop the other from being tried.
        for (const Outcome& run : {run_direct(c), run_queued(c)}) {
            EXPECT_EQ(run.requests, c.requests);
            EXPECT_EQ(run.event, c.event);
        }
    }
}
