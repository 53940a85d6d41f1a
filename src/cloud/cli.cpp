#include "cloud/cli.h"

#include <fmt/format.h>

#include <cstdio>

namespace cloud::cli {

std::optional<int> run(const std::vector<std::string>& args) {
    if (args.size() < 2 || !is_verb(args[1])) return std::nullopt;
    // The verb is claimed so that it never falls through to the desktop app, but this build
    // has no server client yet; say so rather than pretend.
    fmt::print(stderr, "morvic {}: this build cannot talk to the Morvic server yet\n", args[1]);
    return 1;
}

}  // namespace cloud::cli
