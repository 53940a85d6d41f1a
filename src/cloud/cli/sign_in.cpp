/*
 * Settles the server URL and the bearer token for a verb. Both functions walk a list of sources in
 * order and stop at the first one that is present. The URL comes first, since the saved session is
 * looked up by it and a password sign-in is sent to it. Environment variables are read on each
 * call and nothing is cached here.
 */
#include "cloud/cli/sign_in.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/account.h"
#include "sys/process.h"
#include "sys/secrets.h"

namespace cloud::cli {
namespace {

// The server marks its namespace publish tokens with this prefix (a build setting).
constexpr std::string_view kNamespaceTokenPrefix = MORVIC_NAMESPACE_TOKEN_PREFIX;
// The build stops when the setting's length is off. An empty prefix would otherwise match every
// token, as starts_with is true for it.
static_assert(kNamespaceTokenPrefix.size() == 7);

// A variable that is unset, not valid Unicode or only white space is absent.
std::optional<std::string> trimmed_variable(const char* name) {
    const std::optional<std::string> value = sys::environment_variable(name);
    if (!value) return std::nullopt;
    const std::string_view trimmed = base::trim_unicode(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Keeps only the server's URL from the normalised result; a refused URL comes back as the failure.
base::Result<std::string> normalized(std::string_view server) {
    return TRY(api::normalize_server_url(server, std::nullopt)).server;
}

// The key contains the URL as given, so a session is found only under the same spelling; pass the
// normalised form.
std::optional<std::string> saved_session(std::string_view server_url) {
    return sys::secrets::get(fmt::format("account:{}", server_url));
}

std::optional<std::string> configured_server(const std::filesystem::path& saves) {
    const Settings settings = load_settings(saves);
    if (!settings.server) return std::nullopt;
    auto server = normalized(*settings.server);
    // The refusal turns into an absent value here, which lets server_url go on to the default
    // rather than fail.
    if (!server) return std::nullopt;
    return std::move(*server);
}

// Only the token is kept from the login answer; a refused login returns its own error.
base::Result<std::string> password_sign_in(std::string_view server_url, std::string username, std::string password) {
    const api::CloudClient client = TRY(api::normalize_server_url(server_url, std::nullopt));
    return TRY(endpoints::post_auth_login(client, protocol::LoginRequest{std::move(username), std::move(password)})).token;
}

}  // namespace

base::Result<std::string> server_url(const std::optional<std::string>& server, const std::filesystem::path& saves) {
    if (server) return normalized(*server);
    // A blank variable counts as absent and passes on to the settings, but one with text decides,
    // even when that text is refused.
    if (const auto variable = trimmed_variable("MORVIC_SERVER_URL")) return normalized(*variable);
    if (auto configured = configured_server(saves)) return std::move(*configured);
    return default_server_url();
}

base::Result<std::string> sign_in(std::string_view server_url, bool human) {
    if (auto token = trimmed_variable("MORVIC_TOKEN")) {
        // The prefix matters only to a verb that acts for a person; for the rest the token is
        // returned whatever its kind.
        if (!human || !token->starts_with(kNamespaceTokenPrefix)) return std::move(*token);
        if (auto saved = saved_session(server_url)) return std::move(*saved);
        return base::fail(fmt::format(
            "--approve needs a moderator's sign-in, but MORVIC_TOKEN is a namespace publish token and there's no "
            "saved session for {}: sign in in the app, or set MORVIC_USERNAME and MORVIC_PASSWORD",
            server_url));
    }
    // The password is taken exactly as set: spaces may be part of it.
    const auto username = trimmed_variable("MORVIC_USERNAME");
    auto password = sys::environment_variable("MORVIC_PASSWORD");
    // Once both are set, the sign-in's result is final: a failed one is reported and doesn't fall
    // back to the saved session.
    if (username && password && !password->empty()) return password_sign_in(server_url, *username, std::move(*password));
    if (auto saved = saved_session(server_url)) return std::move(*saved);
    return base::fail("not signed in: set MORVIC_TOKEN, or MORVIC_USERNAME and MORVIC_PASSWORD");
}

}  // namespace cloud::cli
