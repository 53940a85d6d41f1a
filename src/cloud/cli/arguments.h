#pragma once
// The grammars of the server verbs: what each verb's arguments (those after the verb) mean,
// and the first argument error in them. Nothing here signs in or asks the server; the checks
// that wait for a sign-in belong to the verbs themselves.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "cloud/version_bump.h"
#include "protocol/enums.h"

namespace cloud::cli {

using Arguments = std::span<const std::string>;

// Any of them "-h" or "--help", an option's value included: submit, moderate and
// publish-client look for help before they parse anything.
bool asks_for_help(Arguments args);

struct SubmitOptions {
    std::filesystem::path folder;  // with `all`, the mods folder ("mods" unless given)
    std::optional<std::string> version;  // trimmed, a semantic version
    std::optional<std::string> notes;
    std::optional<std::string> client_version;
    std::optional<std::string> name;
    std::optional<std::string> server;
    bool all = false;
    bool public_ = true;
    bool test = false;
    bool approve = false;
    bool diff = false;
    bool force = false;
    bool dry_run = false;
    VersionBump bump = VersionBump::Patch;
    std::optional<protocol::License> license;  // none: keep the previous licence, or play
};

base::Result<SubmitOptions> parse_submit(Arguments args);

struct TokenCommand {
    std::string subcommand;
    std::vector<std::string> positionals;
    std::optional<uint32_t> days;
    std::optional<std::string> server;
};

// None when help was asked for before any argument error.
base::Result<std::optional<TokenCommand>> parse_token(Arguments args);

struct ModerateCommand {
    std::string subcommand;
    std::vector<std::string> positionals;
    protocol::HoldReason reason = protocol::HoldReason::NeedsContact;
    std::optional<std::string> note;
    std::optional<std::string> server;
};

base::Result<ModerateCommand> parse_moderate(Arguments args);

struct PublishClientCommand {
    std::string platform;             // in ASCII lower case
    std::optional<std::string> file;  // the path as typed
    std::optional<std::string> url;
    std::string version;  // trimmed, a semantic version
    std::optional<std::string> notes;
    std::optional<std::string> server;
};

base::Result<PublishClientCommand> parse_publish_client(Arguments args);

}  // namespace cloud::cli
