// Which server and which credential the verbs use: the command line over the environment
// over cloud.json over the default, and a person's sign-in for the verbs that act for one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "api_server.h"
#include "cloud/cloud_state.h"
#include "verb_run.h"

namespace sign_in_cases {

// The tests rely on this value being taken for a namespace publish token, where "session-1" counts
// as a person's session.
constexpr const char* kPublishToken = "morvns_abcdef";

// Builds the whole expected stderr text, final line break included. The server must be given in
// its normalised form, without a trailing slash.
std::string approve_message(std::string_view verb, std::string_view server) {
    return fmt::format(
        "{} error: --approve needs a moderator's sign-in, but MORVIC_TOKEN is a namespace publish token and there's no "
        "saved session for {}: sign in in the app, or set MORVIC_USERNAME and MORVIC_PASSWORD\n",
        verb, server);
}

// A namespace publish token and no saved session: the human verbs name the server they chose
// without asking it anything.
TEST(ServerChoice, TheCommandLineWinsOverTheEnvironmentOverCloudJsonOverTheDefault) {
    // One run's three sources for the server and the stderr it must give. nullopt means the source
    // is absent, which differs from a variable that is set but blank.
    struct Case {
        std::optional<std::string> option;
        std::optional<std::string> variable;
        std::optional<std::string> cloud_json;
        std::string err;
    };
    const std::string good_json = R"({"server":"https://c.test/","servers":[]})";
    const std::string fallback = approve_message("token", cloud::default_server_url());
    const std::vector<Case> cases = {
        {"https://a.test", "https://b.test", good_json, approve_message("token", "https://a.test")},
        {std::nullopt, " https://b.test:8443/ ", good_json, approve_message("token", "https://b.test:8443")},
        {std::nullopt, " \t ", good_json, approve_message("token", "https://c.test")},
        {std::nullopt, std::nullopt, good_json, approve_message("token", "https://c.test")},
        {std::nullopt, std::nullopt, std::nullopt, fallback},
        {std::nullopt, std::nullopt, "{server", fallback},
        {std::nullopt, std::nullopt, R"({"server":"ftp://c.test","servers":[]})", fallback},
        {std::nullopt, std::nullopt, R"({"servers":["https://d.test"]})", fallback},
        {std::nullopt, "not a url", good_json, "token error: Enter a full server URL\n"},
        {"http://example.com", std::nullopt, good_json,
         "token error: Use an HTTPS server origin, or HTTP on this device or (in development builds) your local network\n"},
    };
    for (const Case& c : cases) {
        // A new run for each case keeps the variables and cloud.json of one case out of the next.
        VerbRun verbs;
        verbs.env["MORVIC_TOKEN"] = kPublishToken;
        if (c.variable) verbs.env["MORVIC_SERVER_URL"] = *c.variable;
        if (c.cloud_json) verbs.write_cloud_json(*c.cloud_json);
        std::vector<std::string> args = {"token", "list"};
        if (c.option) args.insert(args.end(), {"--server", *c.option});
        const ChildResult r = verbs.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err) << c.option.value_or("-") << " " << c.variable.value_or("-") << " "
                                << c.cloud_json.value_or("-");
        EXPECT_EQ(r.out, "");
    }
}

TEST(ServerChoice, TheRequestGoesToTheChosenServer) {
    // The second server is named by both the environment and cloud.json, so a request to it would
    // show that --server had lost to either.
    ApiServer chosen, passed_over;
    chosen.reply({200, {}, "[]"});
    VerbRun verbs;
    verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", passed_over.url()}};
    verbs.write_cloud_json(R"({"server":")" + passed_over.url() + R"(","servers":[]})");
    // The added slash must not end up doubled in the request path or change which server is meant.
    const ChildResult r = verbs.run({"token", "list", "--server", chosen.url() + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(chosen.requests().size(), 1u);
    EXPECT_TRUE(passed_over.requests().empty());
}

TEST(SignIn, ASessionTokenIsTrimmedAndSent) {
    ApiServer server;
    server.reply({200, {}, "[]"});
    VerbRun verbs;
    verbs.env = {{"MORVIC_TOKEN", " \tsession-1 "}, {"MORVIC_SERVER_URL", server.url()}};
    EXPECT_EQ(verbs.run({"token", "list"}).status, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer session-1");
}

// A verb that acts for a person takes the saved session instead of a publish token.
TEST(SignIn, APublishTokenGivesWayToTheSavedSession) {
    // One command for each verb that needs a person, with just enough arguments to get as far as
    // its first request.
    const std::vector<std::vector<std::string>> human = {
        {"token", "list"}, {"moderate", "list"}, {"publish-client", "ios", "--url", "https://x.test", "--version", "1.0.0"}};
    for (const auto& args : human) {
        ApiServer server;
        // Only the credential on the first request matters here, so the server fails every call
        // and the verb's result is ignored.
        server.reply({500});
        VerbRun verbs;
        verbs.env = {{"MORVIC_TOKEN", kPublishToken}, {"MORVIC_SERVER_URL", server.url()},
                     {"MORVIC_USERNAME", "ada"}, {"MORVIC_PASSWORD", "pw"}};
        // A user name and password are set too. The saved session must win over them, and the
        // single request below shows that no login took place.
        verbs.save_session(server.url(), "saved-1");
        verbs.run(args);
        ASSERT_EQ(server.requests().size(), 1u) << args[0];
        EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer saved-1") << args[0];
    }
}

TEST(SignIn, APublishTokenWithoutASavedSessionStopsTheHumanVerbs) {
    ApiServer server;
    VerbRun verbs;
    verbs.env = {{"MORVIC_TOKEN", kPublishToken}, {"MORVIC_SERVER_URL", server.url()},
                 {"MORVIC_USERNAME", "ada"}, {"MORVIC_PASSWORD", "pw"}};
    // Submit belongs here only because of --approve; the other three need a person whatever their
    // options.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"token", "list"}, "token"},
        {{"moderate", "list"}, "moderate"},
        {{"publish-client", "ios", "--url", "https://x.test", "--version", "1.0.0"}, "publish-client"},
        {{"submit", "mods/a", "--approve"}, "submit"},
    };
    // The same message comes from each verb with its own name in front. The publish token blocks
    // the fallback to the user name and password set above, so nothing is sent.
    for (const auto& [args, verb] : cases) {
        const ChildResult r = verbs.run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, approve_message(verb, server.url()));
    }
    EXPECT_TRUE(server.requests().empty()) << "no sign-in with the user name and password";

    server.reply({200, {}, "[]"});
    // The folder does not exist, yet one request is seen: the project list is fetched with the
    // publish token before the missing folder is reported.
    const ChildResult submit = verbs.run({"submit", "mods/a"});
    EXPECT_EQ(submit.err, "submit error: mods/a: No such file or directory\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/api/v1/projects");
    EXPECT_EQ(server.requests()[0].header("Authorization"), std::string("Bearer ") + kPublishToken)
        << "submit without --approve takes the token";
}

TEST(SignIn, AUserNameAndPasswordSignInForThisRunOnly) {
    ApiServer server;
    // The first answer is for the login and the second for the listing, which must carry the token
    // the login returned.
    server.reply_next({200, {}, R"({"token":"run-9","account":{"id":"u1","username":"ada"},"expires_at":9})"});
    server.reply_next({200, {}, "[]"});
    VerbRun verbs;
    // Blanks around the user name are trimmed, while those in the password may be part of it and
    // are sent as typed.
    verbs.env = {{"MORVIC_USERNAME", " ada "}, {"MORVIC_PASSWORD", " p w "}, {"MORVIC_SERVER_URL", server.url()}};
    const ChildResult r = verbs.run({"token", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No namespace tokens.\n");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/api/v1/auth/login");
    EXPECT_EQ(seen[0].body, R"({"username":"ada","password":" p w "})");
    EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer run-9");
    // Looks under the key a saved session for this server would have, so a later run has to sign
    // in again.
    EXPECT_EQ(sys::secrets::get("account:" + server.url()), std::nullopt) << "nothing saved";

    // The server's own "nope" is replaced by a fixed message when a login is refused with 401.
    server.reply({401, {}, R"({"error":"nope"})"});
    const ChildResult refused = verbs.run({"token", "list"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "token error: Invalid username or password.\n");
}

TEST(SignIn, TheSavedSessionIsFoundOnlyUnderTheExactNormalisedServer) {
    ApiServer server;
    server.reply({200, {}, "[]"});
    VerbRun verbs;
    // Saved under the address with a trailing slash, which is not the normalised form, so the
    // lookup must miss it.
    verbs.save_session(server.url() + "/", "wrong-key");
    // An empty password counts as not set; otherwise this run would try to log in instead of
    // reporting that it is not signed in.
    verbs.env = {{"MORVIC_USERNAME", "ada"}, {"MORVIC_PASSWORD", ""}};
    const ChildResult missing = verbs.run({"token", "list", "--server", server.url()});
    EXPECT_EQ(missing.err, "token error: not signed in: set MORVIC_TOKEN, or MORVIC_USERNAME and MORVIC_PASSWORD\n");

    verbs.save_session(server.url(), "saved-1");
    // The slash is now on the option instead. It is normalised away before the lookup, so the
    // session saved under the plain address is found.
    const ChildResult found = verbs.run({"token", "list", "--server", server.url() + "/"});
    EXPECT_EQ(found.status, 0) << found.err << " an empty password passes to the saved session";
    // One request over both runs: the first stopped before it sent anything.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer saved-1");
}

}  // namespace sign_in_cases
