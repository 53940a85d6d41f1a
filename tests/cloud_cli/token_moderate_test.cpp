// The token and moderate verbs against the recording server: the bodies and paths they send
// and the exact lines they print.
#include <gtest/gtest.h>

#include "address_space_cap.h"
#include "api_server.h"
#include "raw_http_server.h"
#include "verb_run.h"

namespace token_moderate_cases {

// A moderator signed in by a session token, talking to `server`.
class SignedInVerbs {
public:
    // Both variables are needed: the first signs the verb in, the second sends it to this server.
    // Tests read the server's recorded requests after the run.
    SignedInVerbs() { verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", server.url()}}; }
    ApiServer server;
    VerbRun verbs;
};

// The record of a token without its secret. Tests splice it into larger answers, so it must stay a
// complete JSON object.
constexpr const char* kTokenInfo = R"({"id":"t1","namespace":"ns","label":"my label","created_at":5,"revoked":false})";

TEST(TokenVerb, CreateSendsTheNamespaceWithoutItsAtsAndPrintsTheTokenOnce) {
    SignedInVerbs s;
    const std::string secret = "morvns_0123456789";
    s.server.reply({200, {}, std::string(R"({"info":)") + kTokenInfo + R"(,"token":")" + secret + R"("})"});
    // Both ats are dropped from the namespace sent, and the printed line puts a single one back in
    // front of it.
    const ChildResult r = s.verbs.run({"token", "create", "@@ns", "my label"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Created token t1 for @ns (my label)\n"
              "MORVIC_TOKEN=" + secret + "\n"
              "(Save this token now \u2014 it will not be shown again.)\n");
    EXPECT_EQ(r.err, "");
    const auto seen = s.server.requests();
    // Fatal, because the checks below index the first request. It also shows that creating a token
    // takes one call.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/v1/namespaces/tokens");
    EXPECT_EQ(seen[0].body, R"({"namespace":"ns","label":"my label"})") << "no expires_in_days without --days";
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer session-1");
    // Nothing the run left behind holds the new token.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s.verbs.folder())) {
        // The walk also gives folders, which have no text to search.
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(base::read_file(entry.path()).value_or("").find(secret), std::string::npos) << entry.path();
    }
}

// The number is sent as a plain JSON number whatever way it was typed, and zero is sent too, not
// taken as no limit given.
TEST(TokenVerb, DaysAreSentOnlyWhenGiven) {
    // A leading plus is accepted, 4294967295 is the largest unsigned 32-bit value and must come
    // through whole, and leading zeros don't make the number octal: 007 is 7.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"+0", R"({"namespace":"ns","label":"l","expires_in_days":0})"},
        {"4294967295", R"({"namespace":"ns","label":"l","expires_in_days":4294967295})"},
        {"007", R"({"namespace":"ns","label":"l","expires_in_days":7})"},
    };
    for (const auto& [days, body] : cases) {
        SignedInVerbs s;
        s.server.reply({200, {}, std::string(R"({"info":)") + kTokenInfo + R"(,"token":"x"})"});
        // Gives --days twice, so the 1 must not reach the body, and adds a fifth word that the
        // verb ignores.
        const ChildResult r = s.verbs.run({"token", "create", "ns", "l", "--days", "1", "--days", days, "extra"});
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(s.server.requests().size(), 1u);
        EXPECT_EQ(s.server.requests()[0].body, body) << "a repeated option replaces the earlier";
    }
}

TEST(TokenVerb, ListPrintsEachTokenOrSaysThereAreNone) {
    SignedInVerbs s;
    // The two answers are queued and used in turn: an empty list for the first run, two tokens for
    // the second.
    s.server.reply_next({200, {}, "[]"});
    s.server.reply_next({200, {}, std::string("[") + kTokenInfo +
                                      R"(,{"id":"t2","namespace":"ada","label":"ci","created_at":1,"revoked":true}])"});
    ChildResult r = s.verbs.run({"token", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No namespace tokens.\n");
    r = s.verbs.run({"token", "list", "ignored"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "t1  @ns  my label  [active]\nt2  @ada  ci  [revoked]\n");
    // Index 1 is the request of the second run. The extra word `ignored` changed neither its
    // method nor its path.
    EXPECT_EQ(s.server.requests()[1].method, "GET");
    EXPECT_EQ(s.server.requests()[1].path, "/api/v1/namespaces/tokens");
}

// The cases fall in three groups: a JSON error is passed on in the server's words, a failure
// without one is named by its status, and a 200 that doesn't parse is an invalid response. A 401
// is the exception, as its own words give way to advice to sign in again.
TEST(ServerVerbFailures, AFailedRequestPrintsOnlyItsMessage) {
    struct Case {
        std::vector<std::string> args;
        ScriptedReply reply;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"token", "create", "ns", "l"}, {403, {}, R"({"error":"That namespace isn't yours"})"},
         "token error: That namespace isn't yours\n"},
        {{"token", "list"}, {401, {}, R"({"error":"no"})"}, "token error: Session expired. Sign in again.\n"},
        {{"token", "list"}, {200, {}, "not json"}, "token error: Invalid server response: "},
        {{"moderate", "list"}, {500, {}, "", "text/plain"}, "moderate error: Server returned HTTP 500\n"},
        {{"moderate", "hold", "user", "bob"}, {200, {}, "[1,2"}, "moderate error: Invalid server response: "},
        {{"moderate", "lift", "h1"}, {404, {}, R"({"error":"No such hold"})"}, "moderate error: No such hold\n"},
    };
    for (const Case& c : cases) {
        SignedInVerbs s;
        s.server.reply(c.reply);
        const ChildResult r = s.verbs.run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        // Compared by its start, because the parser's own words follow `Invalid server response:
        // `.
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        // One line break means one line of error, even when the parser's message is added to it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// What a server says reaches the terminal escaped, with the token it quotes back as "[key]":
// it can neither clear the screen, set the window title nor print a line of its own.
TEST(ServerVerbFailures, AServersWordsReachTheTerminalEscapedAndWithoutTheToken) {
    struct Case {
        std::vector<std::string> args;
        ScriptedReply reply;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {{"token", "list"}, {403, {}, R"({"error":"\u001b[2J\u001b]0;owned\u0007Bearer session-1\r\nERROR [fatal] x"})"}, "",
         "token error: \\u{1b}[2J\\u{1b}]0;owned\\u{7}Bearer [key]\\r\\nERROR [fatal] x\n"},
        {{"token", "list"},
         {200, {}, R"([{"id":"t1\u001b[2J","namespace":"ns\n","label":"a\u0007b","created_at":5,"revoked":false}])"},
         "t1\\u{1b}[2J  @ns\\n  a\\u{7}b  [active]\n", ""},
        {{"moderate", "list"},
         {200, {}, R"({"reports":[],"flags":[],"pending":[],"holds":[{"id":"h1","scope":"account","target":"bob\r",)"
                   R"("reason":"other","note":"\u001b]0;x\u0007","held_at":1}]})"},
         "Submitted, not yet approved (0):\nOn hold (1):\n  account @bob\\r — Other: \\u{1b}]0;x\\u{7}  [h1]\n", ""},
    };
    for (const Case& c : cases) {
        SignedInVerbs s;
        s.server.reply(c.reply);
        const ChildResult r = s.verbs.run(c.args);
        // The expected status follows from the table: a case with no error text must succeed, any
        // other must end with 1.
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << c.args[0] << " " << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// An answer too large for the memory the verb may use (20 MB of tokens, each made a record)
// ends it with a sentence and status 1, not an abort.
TEST(ServerVerbFailures, RunningOutOfMemoryIsAnErrorNotACrash) {
    // The test depends on the cap being enforced on the child. Where it isn't, the list would
    // simply be printed and the checks would fail for no fault of the verb.
    SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD();
    const std::string token = R"({"id":"t","namespace":"n","label":"l","created_at":1,"revoked":false})";
    // The array is left open while tokens are added until the text reaches 20971520 bytes. The
    // closing bracket is added when the reply is set, so the answer is valid JSON and can't fail
    // as a parse error instead.
    std::string tokens = "[" + token;
    while (tokens.size() < (20u << 20)) tokens += "," + token;
    SignedInVerbs s;
    s.server.reply({200, {}, tokens + "]"});
    // The cap is 209715200 bytes, ten times the size of the answer's text.
    const ChildResult r = s.verbs.run({"token", "list"}, {.address_space = 200u << 20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "token error: out of memory\n");
    EXPECT_EQ(r.out, "");
}

// The inner scope destroys the server before the verb runs, so what is left is a well-formed URL
// with nothing behind it.
TEST(ServerVerbFailures, ANetworkThatIsNotThereIsCouldNotConnect) {
    std::string gone;
    {
        ApiServer server;
        gone = server.url();
    }
    VerbRun verbs;
    verbs.env = {{"MORVIC_TOKEN", "session-1"}};
    // The address comes from --server here, as MORVIC_SERVER_URL is not set in this environment.
    const ChildResult r = verbs.run({"moderate", "list", "--server", gone});
    EXPECT_EQ(r.status, 1);
    // The message names the full URL that was tried, path included, and what follows it is left
    // open.
    EXPECT_TRUE(r.err.starts_with("moderate error: Could not connect: " + gone + "/api/v1/moderation")) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ServerVerbFailures, AServerThatAnswersNothingOrGarbageIsAMessage) {
    // The first two answers are no HTTP at all and count as a failed connection. The third is a
    // proper response whose three bytes match its Content-Length, so it gets as far as the JSON
    // parser and fails there with the other message.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"", "moderate error: Could not connect: "},
        {"\x01\x02 not http at all\r\n\r\n", "moderate error: Could not connect: "},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n{\"x", "moderate error: Invalid server response: "},
    };
    for (const auto& [answer, err] : answers) {
        RawHttpServer server(answer);
        VerbRun verbs;
        verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", server.url()}};
        const ChildResult r = verbs.run({"moderate", "list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with(err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The answer has no `holds` field at all, and that reads as an empty list, not as an invalid
// response.
TEST(ModerateVerb, ListPrintsBothHeadingsEvenWhenEmpty) {
    SignedInVerbs s;
    s.server.reply({200, {}, R"({"reports":[],"flags":[],"pending":[]})"});
    const ChildResult r = s.verbs.run({"moderate", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Submitted, not yet approved (0):\nOn hold (0):\n");
    EXPECT_EQ(s.server.requests()[0].path, "/api/v1/moderation");
}

// One hold for each scope, with the optional fields in all four combinations: h1 has neither a
// note nor a holder, h2 a note, h3 a holder and h4 both.
TEST(ModerateVerb, ListShowsSubmissionsAndEveryKindOfHold) {
    SignedInVerbs s;
    const std::string release =
        R"({"attribution":{"release_id":"r9","mod_id":"@ada/maze","version":"1.2.0","content_hash":"h"},)"
        R"("publisher":{"id":"u1","username":"ada"},"visibility":"public","active":true,"published":true,"permissions":[]})";
    const std::string holds =
        R"([{"id":"h1","scope":"release","target":"r9","reason":"server_issue","held_at":1},)"
        R"({"id":"h2","scope":"package","target":"@ada/maze","reason":"needs_contact","note":"write to us","held_at":1},)"
        R"({"id":"h3","scope":"namespace","target":"bob","reason":"other","held_by":{"id":"m","username":"mod"},"held_at":1},)"
        R"({"id":"h4","scope":"account","target":"eve","reason":"other","note":"n","held_by":{"id":"m","username":"mod"},"held_at":1}])";
    s.server.reply({200, {}, R"({"reports":[],"flags":[],"pending":[)" + release + R"(],"holds":)" + holds + "}"});
    const ChildResult r = s.verbs.run({"moderate", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The scope `release` is printed as version. Namespaces and accounts get an at sign in front,
    // while the package id already has its own. The holder comes before the note, and each part is
    // left out when its field is missing.
    EXPECT_EQ(r.out,
              "Submitted, not yet approved (1):\n"
              "  @ada/maze 1.2.0 by @ada  [r9]\n"
              "On hold (4):\n"
              "  version r9 \u2014 Server issue  [h1]\n"
              "  package @ada/maze \u2014 Needs to hear from the developer: write to us  [h2]\n"
              "  namespace @bob \u2014 Other by @mod  [h3]\n"
              "  account @eve \u2014 Other by @mod: n  [h4]\n");
}

TEST(ModerateVerb, HoldSendsTheKindTargetReasonAndNote) {
    struct Case {
        std::vector<std::string> args;
        std::string body;
    };
    // The words typed differ from those sent: user becomes account, version becomes release, and
    // server becomes server_issue. With no --reason it is needs_contact. The third case mixes
    // options with the positional words and repeats --reason, where the later one wins. The note
    // keeps its outer spaces, and `@ns` keeps its at sign, unlike in token create.
    const std::vector<Case> cases = {
        {{"moderate", "hold", "user", "alice"}, R"({"scope":"account","target":"alice","reason":"needs_contact","note":null})"},
        {{"moderate", "hold", "namespace", "@ns", "--reason", "server", "--note", " see mail "},
         R"({"scope":"namespace","target":"@ns","reason":"server_issue","note":" see mail "})"},
        {{"moderate", "hold", "--reason", "other", "version", "r/1", "--reason", "contact"},
         R"({"scope":"release","target":"r/1","reason":"needs_contact","note":null})"},
    };
    for (const Case& c : cases) {
        SignedInVerbs s;
        // The same answer serves all three cases, so the printed line must come from it: the run
        // that holds `@ns` still prints alice.
        s.server.reply({200, {}, R"({"id":"h7","scope":"account","target":"alice","reason":"needs_contact","held_at":3})"});
        const ChildResult r = s.verbs.run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "On hold: alice (Needs to hear from the developer) [h7]\n");
        ASSERT_EQ(s.server.requests().size(), 1u);
        EXPECT_EQ(s.server.requests()[0].path, "/api/v1/moderation/holds");
        EXPECT_EQ(s.server.requests()[0].body, c.body);
    }
}

// The id reaches the server as one segment of its path, and is printed as typed.
TEST(ServerVerbs, RevokeAndLiftSendTheIdAsOneSegment) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string path;
        std::string body;
    };
    // The slash is sent as %2F and the question mark as %3F. Left as they are, the slash would
    // split the id into two segments and the question mark would start a query. The two verbs also
    // differ in their body, an empty object against null.
    const std::vector<Case> cases = {
        {{"token", "revoke", "a/b"}, "Revoked token a/b\n", "/api/v1/namespaces/tokens/a%2Fb/revoke", "{}"},
        {{"moderate", "lift", "h/1?x"}, "Lifted h/1?x\n", "/api/v1/moderation/holds/h%2F1%3Fx/lift", "null"},
    };
    for (const Case& c : cases) {
        SignedInVerbs s;
        // A 204 carries no body, and that must count as success, not as an answer that doesn't
        // parse.
        s.server.reply({204});
        const ChildResult r = s.verbs.run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        ASSERT_EQ(s.server.requests().size(), 1u);
        EXPECT_EQ(s.server.requests()[0].path, c.path);
        EXPECT_EQ(s.server.requests()[0].body, c.body);
    }
}

TEST(ServerVerbFailures, OddArgumentsAreSentAsTextNeverACrash) {
    SignedInVerbs s;
    s.server.reply({200, {}, std::string(R"({"info":)") + kTokenInfo + R"(,"token":"x"})"});
    const std::string long_label(100000, 'l');
    // Neither byte is valid UTF-8, so each becomes its own replacement character, the bytes EF BF
    // BD in the expected body. That keeps the JSON valid. The label of 100000 letters must arrive
    // whole.
    const ChildResult r = s.verbs.run({"token", "create", "\xff\xfe", long_label});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(s.server.requests().size(), 1u);
    EXPECT_EQ(s.server.requests()[0].body,
              "{\"namespace\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"label\":\"" + long_label + "\"}") << "replaced, not dropped";
}

}  // namespace token_moderate_cases
