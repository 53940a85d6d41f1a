/*
 * Maps each token subcommand to one request and prints what came of it. run_token() chooses the
 * function, which tests its positionals before the request goes out; a failed request returns its
 * error before a success line is printed.
 */
#include "cloud/cli/token_verb.h"

#include <fmt/format.h>

#include <cstdio>

#include "cloud/cli/usage.h"
#include "cloud/endpoints/namespaces.h"
#include "sys/log.h"

namespace cloud::cli {
namespace {

base::Status create(const api::CloudClient& client, const TokenCommand& command) {
    if (command.positionals.empty()) return base::fail("missing <namespace>");
    if (command.positionals.size() < 2) return base::fail("missing <label>");
    // "studio", "@studio" and "@@studio" name the same namespace, as the request carries it
    // without the sign.
    std::string_view space = command.positionals[0];
    while (space.starts_with('@')) space.remove_prefix(1);
    const protocol::NamespaceTokenRequest body{std::string(space), command.positionals[1], command.days};
    const protocol::CreatedNamespaceToken created = TRY(endpoints::post_namespace_token(client, body));
    fmt::print("Created token {} for @{} ({})\n", sys::log_name(created.info.id), sys::log_name(created.info.namespace_),
               sys::log_name(created.info.label));
    // The NAME=value form can be used as an environment setting. `list` prints ids and labels but
    // no token text, so this line is the one to save.
    fmt::print("MORVIC_TOKEN={}\n", sys::log_name(created.token));
    fmt::print("(Save this token now — it will not be shown again.)\n");
    return {};
}

base::Status list(const api::CloudClient& client) {
    const auto tokens = TRY(endpoints::get_namespace_tokens(client));
    // The loop below has nothing to do then, so no early return is needed.
    if (tokens.empty()) fmt::print("No namespace tokens.\n");
    for (const protocol::NamespaceTokenInfo& token : tokens)
        fmt::print("{}  @{}  {}  [{}]\n", sys::log_name(token.id), sys::log_name(token.namespace_), sys::log_name(token.label),
                   token.revoked ? "revoked" : "active");
    return {};
}

base::Status revoke(const api::CloudClient& client, const TokenCommand& command) {
    if (command.positionals.empty()) return base::fail("missing <id>");
    const std::string& id = command.positionals[0];
    TRY_VOID(endpoints::post_namespace_token_revoke(client, id));
    fmt::print("Revoked token {}\n", id);
    return {};
}

}  // namespace

// The names match exactly, case included; anything else, an empty one too, fails with the usage
// text attached.
base::Status run_token(const api::CloudClient& client, const TokenCommand& command) {
    if (command.subcommand == "create") return create(client, command);
    if (command.subcommand == "list") return list(client);
    if (command.subcommand == "revoke") return revoke(client, command);
    return base::fail(fmt::format("unknown token subcommand '{}'\n\n{}", command.subcommand, kTokenUsage));
}

}  // namespace cloud::cli
