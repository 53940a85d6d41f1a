#include "scripting/modtest.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

namespace scripting {

std::optional<int> cli_test(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "test") return std::nullopt;
    if (args.size() == 2) {
        fmt::print(stderr, "usage: morvic test <mod folder> [test name]\n");
        return 2;
    }
    const std::filesystem::path folder(args[2]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(folder / "mod.rn", ec)) {
        fmt::print(stderr, "{} has no mod.rn\n", args[2]);
        return 2;
    }
    // Running scripts needs the script host, which this build does not have yet.
    fmt::print(stderr, "morvic test: this build cannot run mod scripts yet\n");
    return 2;
}

}  // namespace scripting
