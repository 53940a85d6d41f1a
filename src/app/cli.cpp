/*
 * Runs the server verbs and turns each outcome into an exit status. run checks that the second
 * argument is a verb, and run_verb hands the arguments after it to that verb's function. That
 * function answers a request for help, parses the command, and then calls start for a client and
 * finish for the status, directly or through act. Parsing comes before start, so a command that
 * doesn't parse never gets as far as the sign-in. Errors travel back as values and are printed to
 * stderr where the verb ends.
 */
#include "app/cli.h"

#include <fmt/format.h>

#include <cstdio>
#include <new>

#include "app/data_dirs.h"
#include "cloud/api/server_url.h"
#include "cloud/cli/arguments.h"
#include "cloud/cli/moderate_verb.h"
#include "cloud/cli/publish_client.h"
#include "cloud/cli/sign_in.h"
#include "cloud/cli/submit_run.h"
#include "cloud/cli/token_verb.h"
#include "cloud/cli/usage.h"

namespace app::cli {
namespace {

// A verb without a line of its own here gets the submit usage.
std::string_view usage_of(std::string_view verb) {
    if (verb == "token") return cloud::cli::kTokenUsage;
    if (verb == "moderate") return cloud::cli::kModerateUsage;
    if (verb == "publish-client") return cloud::cli::kPublishClientUsage;
    return cloud::cli::kSubmitUsage;  // also `publish`
}

int print_usage(std::string_view usage) {
    fmt::print("{}\n", usage);
    return 0;
}

int report(std::string_view verb, std::string_view message) {
    fmt::print(stderr, "{} error: {}\n", verb, message);
    return 1;
}

// A true status means success, so 0 is returned without printing; otherwise the error goes through
// report and becomes 1.
int finish(std::string_view verb, const base::Status& done) { return done ? 0 : report(verb, done.error()); }

// What every verb does before its first request: the saves folder (for cloud.json), the
// server, the credential and the client made of both.
base::Result<cloud::api::CloudClient> start(const std::vector<std::string>& args, const std::optional<std::string>& server,
                                            bool human) {
    const std::filesystem::path saves = app::DataDirs::resolve(args).saves;
    // The URL has to be settled before the sign-in, which is made for that server. If either step
    // fails, TRY returns its error from here.
    const std::string url = TRY(cloud::cli::server_url(server, saves));
    std::string token = TRY(cloud::cli::sign_in(url, human));
    return cloud::api::normalize_server_url(url, std::move(token));
}

// A verb that acts for a person: its parsed command, then the start, then its action.
template <typename Command>
int act(std::string_view verb, const std::vector<std::string>& args, const base::Result<Command>& command,
        base::Status (*action)(const cloud::api::CloudClient&, const Command&)) {
    // The command arrives as a Result, so a parse error is reported here before start can ask
    // anyone to sign in.
    if (!command) return report(verb, command.error());
    const auto client = start(args, command->server, true);
    if (!client) return report(verb, client.error());
    return finish(verb, action(*client, *command));
}

// Help is looked for as the parse reaches each argument, so an earlier error wins.
int token(const std::vector<std::string>& args, cloud::cli::Arguments verb_args) {
    // The result has two layers: an error, or an optional that is empty when help was asked for.
    // Hence the two tests before the command is taken out with two dereferences.
    const auto command = cloud::cli::parse_token(verb_args);
    if (!command) return report("token", command.error());
    if (!*command) return print_usage(cloud::cli::kTokenUsage);
    return act("token", args, base::Result<cloud::cli::TokenCommand>(**command), cloud::cli::run_token);
}

int moderate(const std::vector<std::string>& args, cloud::cli::Arguments verb_args) {
    // Help is settled before the parse here, so when it is asked for, usage is printed with status
    // 0 whatever the other arguments are.
    if (cloud::cli::asks_for_help(verb_args)) return print_usage(cloud::cli::kModerateUsage);
    return act("moderate", args, cloud::cli::parse_moderate(verb_args), cloud::cli::run_moderate);
}

int publish_client(const std::vector<std::string>& args, cloud::cli::Arguments verb_args) {
    if (cloud::cli::asks_for_help(verb_args)) return print_usage(cloud::cli::kPublishClientUsage);
    return act("publish-client", args, cloud::cli::parse_publish_client(verb_args), cloud::cli::run_publish_client);
}

int submit(const std::vector<std::string>& args, cloud::cli::Arguments verb_args) {
    if (cloud::cli::asks_for_help(verb_args)) return print_usage(cloud::cli::kSubmitUsage);
    const auto options = cloud::cli::parse_submit(verb_args);
    if (!options) {
        // An argument error of submit also prints the usage and returns 2, where the other verbs
        // return 1.
        fmt::print(stderr, "submit error: {}\n\n{}\n", options.error(), cloud::cli::kSubmitUsage);
        return 2;
    }
    // Whether a person takes part in the sign-in depends on the approve option here, while act
    // always passes true.
    const auto client = start(args, options->server, options->approve);
    if (!client) return report("submit", client.error());
    return finish("submit", cloud::cli::run_submit(*options, *client));
}

int run_verb(const std::string& verb, const std::vector<std::string>& args) {
    // Drops the program path and the verb, so `args` must hold at least two entries, which run has
    // checked.
    const cloud::cli::Arguments verb_args = cloud::cli::Arguments(args).subspan(2);
    if (verb_args.empty()) return print_usage(usage_of(verb));
    if (verb == "token") return token(args, verb_args);
    if (verb == "moderate") return moderate(args, verb_args);
    if (verb == "publish-client") return publish_client(args, verb_args);
    return submit(args, verb_args);
}

}  // namespace

std::optional<int> run(const std::vector<std::string>& args) {
    // The size is tested first, so args[1] is never read from a list that holds only the program
    // path.
    if (args.size() < 2 || !is_verb(args[1])) return std::nullopt;
    const std::string& verb = args[1];
    // What ran out is given back by the unwinding, so the report itself has room.
    try {
        return run_verb(verb, args);
    } catch (const std::bad_alloc&) {
        return report(verb, "out of memory");
    }
}

}  // namespace app::cli
