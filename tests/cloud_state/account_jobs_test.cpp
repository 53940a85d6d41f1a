// The account, family and social jobs against the recording server, run directly and from
// the queue slot behind a background job, and their starters' input checks.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <variant>

#include "cloud/account_jobs.h"
#include "cloud/api/server_url.h"
#include "cloud_state_fixture.h"

namespace {

// The parts of a request that the cases compare. Headers are left out.
struct SentRequest {
    std::string method, path, body;
    // Lets whole vectors of requests be compared in one EXPECT_EQ.
    bool operator==(const SentRequest&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// SentRequest. Without it a mismatch would not print as a readable request.
void PrintTo(const SentRequest& r, std::ostream* out) { *out << r.method << ' ' << r.path << ' ' << r.body; }

// One row of the table. The test runs each row twice, directly and from the queue, so nothing in
// it may be used up by a run.
struct JobCase {
    std::string name;
    // A factory and not a job, so that each of the two runs gets a job of its own.
    std::function<cloud::CloudJob()> make;
    // One reply for each request in sent, in the same order.
    std::vector<ScriptedReply> replies;
    // A body of "?" means the full JSON of strict_settings, which the test fills in before
    // comparing.
    std::vector<SentRequest> sent;
    std::string event;  // as account_event_text writes it
};

// One line per event kind these jobs end in, with its payload.
std::string account_event_text(const cloud::CloudEvent& event) {
    using E = cloud::CloudEvent;
    if (std::holds_alternative<E::Saved>(event.value)) return "Saved";
    // get_if gives null when the event holds another kind, and the chain then moves on to the next
    // test.
    if (auto* notice = std::get_if<E::Notice>(&event.value)) return "Notice " + notice->text;
    if (auto* failed = std::get_if<E::Failed>(&event.value)) return "Failed " + failed->message;
    // The list of groups in the reply is not written out, so the cases do not check it.
    if (auto* joined = std::get_if<E::JoinedGroup>(&event.value))
        return fmt::format("JoinedGroup {} {} {}", joined->result.group_id, joined->result.group_name,
                           joined->result.approved);
    if (auto* contacts = std::get_if<E::Contacts>(&event.value)) {
        std::string text = "Contacts";
        text += contacts->publisher ? fmt::format(" publisher {}/{}", contacts->publisher->name, contacts->publisher->email)
                                    : std::string(" no publisher");
        for (const auto& [name_space, contact] : contacts->namespaces)
            text += fmt::format(" @{}={}/{}", name_space, contact.name, contact.email);
        return text;
    }
    // No case expects this text, so an event of an unforeseen kind fails the comparison.
    return "another event";
}

ScriptedReply ok(std::string body) { return {200, {}, std::move(body)}; }
// The usual success of calls that return nothing. The cases show that such jobs also accept a body
// of null, but fail on {}.
const ScriptedReply kNoContent{204, {}, {}, ""};
// Adds the common prefix, so the cases name paths from there on: "/groups" is expected as
// "/api/v1/groups".
SentRequest post(std::string path, std::string body) { return {"POST", "/api/v1" + path, std::move(body)}; }
SentRequest get(std::string path) { return {"GET", "/api/v1" + path, ""}; }

constexpr const char* kMemberJson =
    R"({"account":{"id":"k1","username":"kid"},"birth_year":2015,"birth_month":3,"online":true})";
// The same member wrapped in a list. Jobs that expect a single member must reject this shape,
// although its content is valid.
const std::string kMemberListJson = fmt::format("[{}]", kMemberJson);
constexpr const char* kJoinedJson = R"({"group_id":"g1","group_name":"Class","approved":true,"groups":[]})";

// Used both to make the job and to build the expected body, so the two cannot drift apart.
protocol::ContentSettings strict_settings() {
    protocol::ContentSettings settings;
    settings.only_approved = true;
    settings.approved = {"@maker/racer"};
    return settings;
}

// Unset optional values go out in two ways. Invite limits and for_child are written as null,
// whereas account_id of a namespace contact is left out of the body altogether. Calls without
// input differ too: roll and revoke post {}, while lifting limits posts null. These forms are
// compared byte for byte, so a change in how a request is serialised shows up here.
std::vector<JobCase> job_cases() {
    using namespace cloud;
    // The contact rows show two treatments of the same failure. Saving the publisher contact and
    // then failing to read the namespaces still ends in Contacts with the publisher alone, because
    // the save itself succeeded. Loading contacts with the same failed second request ends in
    // Failed. Saving a namespace contact sends a single request and reports only that namespace,
    // with no publisher. The two publish request jobs differ only in their body: accept and rules
    // are both true in one and both false in the other.
    std::vector<JobCase> cases = {
        {"roll", [] { return job_invite_code_action("g1", "i1", cloud::endpoints::InviteCodeAction::Roll); }, {ok("[]")},
         {post("/groups/g1/invites/i1/roll", "{}")}, "Saved"},
        {"revoke", [] { return job_invite_code_action("g1", "i1", cloud::endpoints::InviteCodeAction::Revoke); }, {ok("[]")},
         {post("/groups/g1/invites/i1/revoke", "{}")}, "Saved"},
        {"unlimited invite",
         [] { return job_create_invite_code("g1", {protocol::GroupRole::Member, std::nullopt, std::nullopt}); },
         {ok("[]")}, {post("/groups/g1/invites", R"({"role":"member","max_uses":null,"expires_in_secs":null})")},
         "Saved"},
        {"limited invite", [] { return job_create_invite_code("g1", {protocol::GroupRole::Leader, 5, 3600}); },
         {ok("[]")}, {post("/groups/g1/invites", R"({"role":"leader","max_uses":5,"expires_in_secs":3600})")}, "Saved"},
        {"make leader", [] { return job_group_role("g1", {"bo", protocol::GroupRole::Leader}); }, {ok("[]")},
         {post("/groups/g1/role", R"({"username":"bo","role":"leader"})")}, "Saved"},
        {"submit publish request", [] { return job_answer_publish_request("r1"); }, {kNoContent},
         {post("/publish-requests/r1/answer", R"({"accept":true,"rules":true})")}, "Saved"},
        {"decline publish request", [] { return job_answer_publish_request_2("r1"); }, {ok("null")},
         {post("/publish-requests/r1/answer", R"({"accept":false,"rules":false})")}, "Saved"},
        {"publish answer of {}", [] { return job_answer_publish_request("r1"); }, {ok("{}")},
         {post("/publish-requests/r1/answer", R"({"accept":true,"rules":true})")}, "Failed ?"},
        {"publisher contact", [] { return job_save_publisher_contact({"Ann", "ann@x.test"}); },
         {ok(R"({"name":"Ann","email":"ann@x.test"})"), ok(R"({"ana":{"name":"Org","email":"o@x.test"}})")},
         {post("/contacts/publisher", R"({"name":"Ann","email":"ann@x.test"})"), get("/contacts/namespace")},
         "Contacts publisher Ann/ann@x.test @ana=Org/o@x.test"},
        {"publisher contact, namespaces unreadable", [] { return job_save_publisher_contact({"Ann", "ann@x.test"}); },
         {ok(R"({"name":"Ann","email":"ann@x.test"})"), {500, {}, R"({"error":"down"})"}},
         {post("/contacts/publisher", R"({"name":"Ann","email":"ann@x.test"})"), get("/contacts/namespace")},
         "Contacts publisher Ann/ann@x.test"},
        {"publisher contact refused", [] { return job_save_publisher_contact({"Ann", "ann@x.test"}); },
         {{500, {}, R"({"error":"down"})"}}, {post("/contacts/publisher", R"({"name":"Ann","email":"ann@x.test"})")},
         "Failed ?"},
        {"online", [] { return job_family_online("kid", {true}); }, {ok(kMemberJson)},
         {post("/family/kid/online", R"({"online":true})")}, "Saved"},
        {"online answered with a list", [] { return job_family_online("kid", {false}); }, {ok(kMemberListJson)},
         {post("/family/kid/online", R"({"online":false})")}, "Failed Invalid server response: ?"},
        {"lift limits", [] { return job_family_release("kid"); }, {kNoContent}, {post("/family/kid/release", "null")},
         "Saved"},
        {"lift limits answered {}", [] { return job_family_release("kid"); }, {ok("{}")},
         {post("/family/kid/release", "null")}, "Failed ?"},
        {"add child", [] { return job_add_child({"kid", "secret-pw", 2015, 3}); }, {ok(kMemberJson)},
         {post("/family", R"({"username":"kid","password":"secret-pw","birth_year":2015,"birth_month":3})")}, "Saved"},
        {"add child answered with a list", [] { return job_add_child({"kid", "secret-pw", 2015, 3}); },
         {ok(kMemberListJson)},
         {post("/family", R"({"username":"kid","password":"secret-pw","birth_year":2015,"birth_month":3})")},
         "Failed Invalid server response: ?"},
        {"make group", [] { return job_make_group({"Class"}); }, {ok("[]")}, {post("/groups", R"({"name":"Class"})")},
         "Saved"},
        {"make group answered with no JSON", [] { return job_make_group({"Class"}); }, {ok("<html>")},
         {post("/groups", R"({"name":"Class"})")}, "Failed Invalid server response: ?"},
        {"accept invitation", [] { return job_group_user("g1", cloud::endpoints::GroupUserAction::Answer, {"ada", true}); }, {ok("[]")},
         {post("/groups/g1/answer", R"({"username":"ada","accept":true})")}, "Saved"},
        {"invite", [] { return job_group_user("g1", cloud::endpoints::GroupUserAction::Invite, {"bo", false}); }, {ok("[]")},
         {post("/groups/g1/invite", R"({"username":"bo","accept":false})")}, "Saved"},
        {"remove member", [] { return job_group_user("g1", cloud::endpoints::GroupUserAction::Remove, {"bo", false}); }, {ok("[]")},
         {post("/groups/g1/remove", R"({"username":"bo","accept":false})")}, "Saved"},
        {"remove own friend", [] { return job_remove_friend({"bo", std::nullopt}); }, {kNoContent},
         {post("/friends/remove", R"({"username":"bo","for_child":null})")}, "Saved"},
        {"approve friend", [] { return job_answer_friend({"bo", "kid", true}); }, {kNoContent},
         {post("/friends/answer", R"({"requester":"bo","target":"kid","accept":true})")}, "Saved"},
        {"friend answer answered {}", [] { return job_answer_friend({"bo", "kid", false}); }, {ok("{}")},
         {post("/friends/answer", R"({"requester":"bo","target":"kid","accept":false})")}, "Failed ?"},
        {"ask friend", [] { return job_ask_friend({"bo", std::nullopt}); }, {kNoContent},
         {post("/friends", R"({"username":"bo","for_child":null})")}, "Saved"},
        {"ask friend for a child answered {}", [] { return job_ask_friend({"bo", "kid"}); }, {ok("{}")},
         {post("/friends", R"({"username":"bo","for_child":"kid"})")}, "Failed ?"},
        {"unblock", [] { return job_unblock({"bully"}); }, {ok("[]")},
         {post("/blocks/remove", R"({"username":"bully"})")}, "Saved"},
        {"load contacts", [] { return job_load_contacts(); },
         {ok("null"), ok(R"({"ana":{"name":"Org","email":"o@x.test"}})")},
         {get("/contacts/publisher"), get("/contacts/namespace")}, "Contacts no publisher @ana=Org/o@x.test"},
        {"load contacts, namespaces unreadable", [] { return job_load_contacts(); },
         {ok(R"({"name":"Ann","email":"ann@x.test"})"), {500, {}, R"({"error":"down"})"}},
         {get("/contacts/publisher"), get("/contacts/namespace")}, "Failed ?"},
        {"namespace contact", [] { return job_save_namespace_contact({"ana", std::nullopt, "Org", "o@x.test"}); },
         {ok(R"({"name":"Org","email":"o@x.test"})")},
         {post("/contacts/namespace", R"({"namespace":"ana","name":"Org","email":"o@x.test"})")},
         "Contacts no publisher @ana=Org/o@x.test"},
        {"namespace contact from the publisher's",
         [] { return job_save_namespace_contact({"ana", "a1", "Ann", "ann@x.test"}); },
         {ok(R"({"name":"Ann","email":"ann@x.test"})")},
         {post("/contacts/namespace", R"({"namespace":"ana","account_id":"a1","name":"Ann","email":"ann@x.test"})")},
         "Contacts no publisher @ana=Ann/ann@x.test"},
        {"content", [] { return job_family_content("kid", strict_settings()); }, {ok(kMemberJson)},
         {post("/family/kid/content", "?")}, "Saved"},
        {"content answered with a list", [] { return job_family_content("kid", strict_settings()); },
         {ok(kMemberListJson)}, {post("/family/kid/content", "?")}, "Failed Invalid server response: ?"},
        {"join", [] { return job_join_group({"ABCDEFGH"}); }, {ok(kJoinedJson)},
         {post("/groups/join", R"({"code":"ABCDEFGH"})")}, "JoinedGroup g1 Class true"},
        {"block", [] { return job_block({"ana"}); }, {ok(R"([{"id":"a2","username":"ana"}])")},
         {post("/blocks", R"({"username":"ana"})")}, "Notice Blocked @ana"},
    };
    return cases;
}

// Adds the two ways of running a case to the common fixture, whose server records the requests of
// both.
class AccountJobs : public CloudStateTest {
protected:
    // Uses the same server and token as the queued run, so that both runs act under the same
    // session.
    cloud::api::CloudClient client() { return *cloud::api::normalize_server_url(api.url(), std::string("tok")); }

    // The server's record grows over the whole test, so the caller notes its length before a run.
    // With 3 requests seen before and 2 sent by the job, entries 3 and 4 are returned.
    std::vector<SentRequest> sent_since(std::size_t first) {
        std::vector<SentRequest> out;
        const auto seen = api.requests();
        for (std::size_t i = first; i < seen.size(); ++i) out.push_back({seen[i].method, seen[i].path, seen[i].body});
        return out;
    }

    // The case's job waits in the queue slot behind a background job, then runs as the
    // state starts it; its event is read off the channel before the state applies it.
    cloud::CloudEvent run_queued(const JobCase& job_case) {
        // A new state for each case, so no job or result is carried over from the one before.
        cloud::CloudState state = on_server(api.url());
        state.token = "tok";
        // Fills the slot so that the case's job has to wait. It sends no request, so it takes none
        // of the scripted replies and adds nothing to the recorded requests.
        state.start_background_job([](cloud::api::CloudClient) { return cloud::CloudEvent::Installed{"first"}; });
        // Without this check a job that started at once would pass without ever having been
        // queued.
        EXPECT_EQ(state.start_job(job_case.make()), cloud::JobStart::Queued);
        while (state.job && state.job_is_background) state.poll(saves);
        // The loop above also ends when the slot is empty. Returning here keeps the code below
        // from reading a receiver that is not there.
        if (!state.job) return cloud::CloudEvent::Failed{"the queued job did not start"};
        // A steady clock is not moved by changes to the system time. The limit of 20 seconds turns
        // a job that hangs into a failed comparison.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            // Reads the receiver directly and no longer calls poll, which would take the event and
            // apply it to the state.
            auto received = state.job->try_receive();
            if (received.state == cloud::JobReceiver::State::Arrived) return std::move(*received.message);
            // A closed channel can bring no more messages, so waiting for the time limit would be
            // pointless.
            if (received.state == cloud::JobReceiver::State::Closed) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Reached after the time limit and after a channel that closed without a message. The text
        // differs from the direct run's event, so the comparison fails.
        return cloud::CloudEvent::Failed{"the queued job never answered"};
    }
};

// Expected texts end in "?" where only their start is fixed (the client's own wording).
void expect_matches(const std::string& actual, const std::string& expected, const std::string& what) {
    // The size check demands at least one character in place of the "?". For "Failed ?" the start
    // is "Failed " with 7 characters and the text needs 8 or more, so a failure with an empty
    // message does not pass.
    if (expected.ends_with('?'))
        EXPECT_TRUE(actual.starts_with(expected.substr(0, expected.size() - 1)) && actual.size() >= expected.size())
            << what << ": " << actual;
    else
        EXPECT_EQ(actual, expected) << what;
}

}  // namespace

// The direct run is held against the table and the queued run against the direct one, so a failure
// tells whether the job or the queue is at fault.
TEST_F(AccountJobs, EachJobSendsItsRequestsAndEndsInItsEventDirectlyAndFromTheQueue) {
    // Made by the serialiser itself, so the comparison shows that the settings go out whole and
    // unchanged, not how each field is written.
    const std::string content_body = protocol::to_json(strict_settings());
    for (const JobCase& job_case : job_cases()) {
        SCOPED_TRACE(job_case.name);
        // A copy, because the row is const and the "?" bodies must be replaced.
        std::vector<SentRequest> expected = job_case.sent;
        for (SentRequest& request : expected)
            if (request.body == "?") request.body = content_body;

        std::string events[2];
        std::vector<SentRequest> sent[2];
        for (int queued = 0; queued < 2; ++queued) {
            // Scripted again for each run, as the run before has used its replies up.
            for (const ScriptedReply& reply : job_case.replies) api.reply_next(reply);
            // Must be read before the job runs, or its own requests would be counted as earlier
            // ones.
            const std::size_t before = api.requests().size();
            // The direct run calls the job like a function with the client and gets its event back
            // at once. The queued run gets the client through the state instead.
            events[queued] = account_event_text(queued ? run_queued(job_case) : job_case.make()(client()));
            sent[queued] = sent_since(before);
        }
        EXPECT_EQ(sent[0], expected);
        EXPECT_EQ(sent[1], sent[0]) << "the same bytes from the queue slot";
        expect_matches(events[0], job_case.event, "direct");
        // Compared in full, so wording left open by a "?" in the table must still be the same in
        // both runs.
        EXPECT_EQ(events[1], events[0]) << "the same event from the queue slot";
    }
    // The expected body and the sent one come from the same serialiser, so a field lost there
    // would go unnoticed above. This looks for one field in the text itself.
    EXPECT_NE(content_body.find(R"("only_approved":true)"), std::string::npos) << "the whole settings go out";
}
