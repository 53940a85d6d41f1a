// Which first words are verbs, the usage texts, where help is looked for, and the argument
// errors that come before (or only after) the sign-in.
#include <gtest/gtest.h>

#include "api_server.h"
#include "app/cli.h"
#include "cloud/cli/arguments.h"
#include "verb_run.h"

namespace dispatch_cases {

using cloud::cli::parse_submit;

// An empty result means that no verb here took the command, so the caller can go on with it. The
// first word is the program's own name, and the verb is looked for in the second.
TEST(ServerVerbs, OnlyTheVerbsOfTheTableAnswer) {
    // A list without even the program name must be survived too.
    EXPECT_EQ(app::cli::run({}), std::nullopt);
    EXPECT_EQ(app::cli::run({"morvic"}), std::nullopt);
    EXPECT_EQ(app::cli::run({"morvic", "Token"}), std::nullopt) << "verbs are case-sensitive";
    EXPECT_EQ(app::cli::run({"morvic", "test"}), std::nullopt) << "the test runner's";
}

TEST(ServerVerbs, EachVerbAloneOrAskingForHelpPrintsItsUsage) {
    const VerbRun verbs;
    // Help wins even where an option would take "-h" as its value, as with --notes and --note, and
    // for publish also after an unknown option. "publish" shares the usage of "submit".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"token"}, "token_usage.txt"},
        {{"submit"}, "submit_usage.txt"},
        {{"publish"}, "submit_usage.txt"},
        {{"moderate"}, "moderate_usage.txt"},
        {{"publish-client"}, "publish_client_usage.txt"},
        {{"token", "--help"}, "token_usage.txt"},
        {{"token", "list", "-h"}, "token_usage.txt"},
        {{"submit", "x", "--notes", "-h"}, "submit_usage.txt"},
        {{"publish", "a", "b", "--bogus", "--help"}, "submit_usage.txt"},
        {{"moderate", "hold", "--note", "-h"}, "moderate_usage.txt"},
        {{"publish-client", "-h", "--nonsense"}, "publish_client_usage.txt"},
    };
    for (const auto& [args, usage] : cases) {
        const ChildResult r = verbs.run(args);
        EXPECT_EQ(r.status, 0) << args[0] << " " << args.size();
        // Compared whole with the fixture file, so any change to a usage text needs the same
        // change there.
        EXPECT_EQ(r.out, fixture_text(usage)) << args[0] << " " << args.size();
        EXPECT_EQ(r.err, "") << args[0];
    }
    EXPECT_FALSE(std::filesystem::exists(verbs.data())) << "help resolves no data folder";
}

// One command line with the exit status and the complete error output expected from it.
struct ArgumentCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // "<usage>" stands for the submit usage
};

// Nothing is set up for a sign-in, so every error here comes before it.
TEST(ServerVerbs, ArgumentErrorsComeBeforeTheSignIn) {
    const VerbRun verbs;
    // submit reports a grammar error with status 2 and its usage; the other verbs use status 1 and
    // one line. The token options are read from left to right, so a bad --days is reported before
    // the "-h" behind it. 4294967296 is 2^32, one more than 32 bits can hold. The last three lack
    // a label, name an unknown scope or give a folder that was never made, yet the missing sign-in
    // is what they report.
    const std::vector<ArgumentCase> cases = {
        {{"token", "create", "--days", "x", "-h"}, 1, "token error: invalid --days 'x'\n"},
        {{"token", "create", "--days", "4294967296"}, 1, "token error: invalid --days '4294967296'\n"},
        {{"token", "create", "--days", "-1"}, 1, "token error: invalid --days '-1'\n"},
        {{"token", "create", "--days", "+"}, 1, "token error: invalid --days '+'\n"},
        {{"token", "create", "--days", "1 "}, 1, "token error: invalid --days '1 '\n"},
        {{"token", "list", "--days"}, 1, "token error: --days requires a value\n"},
        {{"token", "list", "--server"}, 1, "token error: --server requires a value\n"},
        {{"token", "list", "--verbose"}, 1, "token error: unknown option '--verbose'\n"},
        {{"submit", "a", "b"}, 2, "submit error: unexpected argument 'b'\n\n<usage>\n"},
        {{"submit", "a", ""}, 2, "submit error: unexpected argument ''\n\n<usage>\n"},
        {{"submit", "--all", "--name", "n"}, 2, "submit error: --all cannot be combined with --version or --name\n\n<usage>\n"},
        {{"submit", "--version", "1.0.0", "--all"}, 2, "submit error: --all cannot be combined with --version or --name\n\n<usage>\n"},
        {{"submit", "x", "--changelog"}, 2, "submit error: --changelog requires a value\n\n<usage>\n"},
        {{"submit", "x", "--version", "1.2"}, 2, "submit error: invalid semver '1.2'\n\n<usage>\n"},
        {{"submit", "x", "--bump", "huge"}, 2, "submit error: unknown --bump value 'huge' (expected major, minor, or patch)\n\n<usage>\n"},
        {{"submit", "x", "--license", "gpl"}, 2, "submit error: unknown --license 'gpl' (expected play, remix, or free)\n\n<usage>\n"},
        {{"submit", "--draft"}, 2, "submit error: missing <mod-folder> argument (or pass --all)\n\n<usage>\n"},
        {{"submit", "-x"}, 2, "submit error: unknown option '-x'\n\n<usage>\n"},
        {{"moderate", "hold", "--reason", "spam"}, 1, "moderate error: unknown --reason 'spam' (expected server, contact or other)\n"},
        {{"moderate", "list", "--note"}, 1, "moderate error: --note requires a value\n"},
        {{"publish-client", "ios", "--version", " 1.2 "}, 1, "publish-client error: invalid semver ' 1.2 '\n"},
        {{"publish-client", "--version", "1.0.0"}, 1, "publish-client error: missing <platform> (windows, macos, android, linux, ios)\n"},
        {{"publish-client", "linux", "f"}, 1, "publish-client error: missing --version <x.y.z>\n"},
        {{"publish-client", "linux", "f", "g", "--version", "1.0.0"}, 1, "publish-client error: unexpected argument 'g'\n"},
        {{"publish-client", "linux", "--url"}, 1, "publish-client error: --url requires a value\n"},
        // Past the grammar, the sign-in is the first to fail.
        {{"token", "create", "ns"}, 1, "token error: not signed in: set MORVIC_TOKEN, or MORVIC_USERNAME and MORVIC_PASSWORD\n"},
        {{"moderate", "hold", "thing", "x"}, 1, "moderate error: not signed in: set MORVIC_TOKEN, or MORVIC_USERNAME and MORVIC_PASSWORD\n"},
        {{"submit", "x"}, 1, "submit error: not signed in: set MORVIC_TOKEN, or MORVIC_USERNAME and MORVIC_PASSWORD\n"},
    };
    const std::string usage = fixture_text("submit_usage.txt");
    for (const ArgumentCase& c : cases) {
        std::string err = c.err;
        // The marker is replaced together with its newline, 7 + 1 = 8 characters, so the line end
        // comes from the fixture file. Errors without the marker stay as they are.
        if (const size_t at = err.find("<usage>\n"); at != std::string::npos) err.replace(at, 8, usage);
        const ChildResult r = verbs.run(c.args);
        // Reading the second word is allowed because every case in this table has at least two.
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, err);
        // Errors go to the error output alone, so a script reading the normal output gets nothing
        // from a failed command.
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

// With a session token, the checks that wait for the sign-in speak; none sends a request.
TEST(ServerVerbs, ChecksAfterTheSignInSendNothing) {
    ApiServer server;
    VerbRun verbs;
    // The token satisfies the sign-in without a request, and the address points at the local
    // server, which would record any request that slipped out.
    verbs.env = {{"MORVIC_TOKEN", "session-1"}, {"MORVIC_SERVER_URL", server.url()}};
    const std::string folder = (verbs.folder() / "a-folder").string();
    // A real directory, so the case below reaches the "expected a file" check and not the one for
    // a missing file.
    std::filesystem::create_directory(folder);
    // These mistakes are found only once the sign-in is settled: missing words, unknown
    // subcommands, a wrong number of arguments, and files that are absent or are folders. Scopes
    // are case-sensitive, so "User" is unknown. Usage follows the message for a wrong form of the
    // command, but not for a missing or bad value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"token", "create"}, "token error: missing <namespace>\n"},
        {{"token", "create", "ns"}, "token error: missing <label>\n"},
        {{"token", "revoke"}, "token error: missing <id>\n"},
        {{"token", "rotate", "x"}, "token error: unknown token subcommand 'rotate'\n\n" + fixture_text("token_usage.txt")},
        {{"moderate", "list", "extra"}, "moderate error: unexpected arguments\n\n" + fixture_text("moderate_usage.txt")},
        {{"moderate", "hold", "alice"}, "moderate error: unexpected arguments\n\n" + fixture_text("moderate_usage.txt")},
        {{"moderate", "lift"}, "moderate error: unexpected arguments\n\n" + fixture_text("moderate_usage.txt")},
        {{"moderate", "hold", "User", "alice"},
         "moderate error: unknown scope 'User' (expected version, package, namespace or account)\n"},
        {{"publish-client", "windows", "--version", "1.0.0"},
         "publish-client error: missing <file> argument (or pass --url for an external link)\n"},
        {{"publish-client", "windows", folder, "--version", "1.0.0"}, "publish-client error: " + folder + ": expected a file\n"},
        {{"publish-client", "windows", "gone.exe", "--version", "1.0.0"},
         "publish-client error: gone.exe: No such file or directory\n"},
    };
    for (const auto& [args, err] : cases) {
        const ChildResult r = verbs.run(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.out, "");
    }
    // Checked once after all cases: none of them may have reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST(ServerVerbs, SubmitOptionsAreReadInOrder) {
    // Holds the words after the verb. Some settings are given twice on purpose: --draft is
    // followed by --public, and --notes and --changelog fill the same field, so "n2" replaces
    // "n1". The spaces around 1.2.0 are there to be trimmed.
    const std::vector<std::string> typed = {"--draft", "--public", "mods/a", "--version", " 1.2.0 ", "--notes", "n1",
                                            "--changelog", "n2", "--bump", "minor", "--license", "remix",
                                            "--client-version", ">=0.1.0", "--name", "x", "--dry-run", "--approve"};
    const auto options = parse_submit(typed);
    // An assertion, since the lines below read the options, which do not exist after an error.
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->folder, "mods/a");
    EXPECT_TRUE(options->public_) << "the last of --draft and --public wins";
    EXPECT_EQ(options->version, "1.2.0") << "kept trimmed";
    EXPECT_EQ(options->notes, "n2");
    EXPECT_EQ(options->bump, cloud::VersionBump::Minor);
    EXPECT_EQ(options->license, protocol::License::RemixWithCredit);
    EXPECT_EQ(options->client_version, ">=0.1.0");
    EXPECT_EQ(options->name, "x");
    // The two flags typed are set, and the three left out must stay off.
    EXPECT_TRUE(options->dry_run && options->approve && !options->all && !options->test && !options->diff);

    // The reverse order of the first list: --draft comes last here, so the result is not public.
    const std::vector<std::string> drafted = {"--public", "--draft", "--all"};
    const auto all = parse_submit(drafted);
    ASSERT_TRUE(all) << all.error();
    EXPECT_FALSE(all->public_);
    EXPECT_EQ(all->folder, "mods") << "--all without a folder";
    // Without --bump the patch number is the one to raise, while a licence left out stays unset
    // and gets no default.
    EXPECT_EQ(all->bump, cloud::VersionBump::Patch);
    EXPECT_EQ(all->license, std::nullopt);
}

}  // namespace dispatch_cases
