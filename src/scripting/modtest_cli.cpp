// The console side of the test runner: finding the mod from a folder argument and printing
// the report.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/files.h"
#include "base/file_status.h"
#include "scripting/modtest.h"
#include "scripting/text_lines.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;

// A folder's entry script: `mod.rn`, else the script named after the folder.
fs::path entry_of(const fs::path& folder) {
    const fs::path entry = folder / "mod.rn";
    return base::is_regular_file(entry) ? entry : folder / (base::path_to_utf8(folder.filename()) + ".rn");
}

// Why the folder has no entry script: it is not there at all (saying it has no mod.rn would
// suggest that it is), or it has none, with a hint when it is a folder of mods.
void explain_missing_entry(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) {
        fmt::print(stderr, "{} does not exist\n", base::path_to_utf8(folder));
        return;
    }
    fmt::print(stderr, "{} has no mod.rn\n", base::path_to_utf8(folder));
    std::vector<fs::path> mods;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && base::is_regular_file(entry_of(it->path()))) mods.push_back(it->path());
    if (mods.empty()) return;
    std::ranges::sort(mods);
    fmt::print(stderr, "{} holds mods rather than being one: try morvic test {}\n", base::path_to_utf8(folder),
               base::path_to_utf8(mods.front()));
}

// The folder's entry script, its name as reports show it and the folder that holds it.
std::optional<TestTarget> target_for(const std::string& argument) {
    std::error_code error;
    fs::path folder = fs::canonical(argument, error);
    if (error) folder = argument;
    const std::string own_name = base::path_to_utf8(folder.filename());
    const fs::path entry = entry_of(folder);
    if (!base::is_regular_file(entry)) {
        explain_missing_entry(folder);
        return std::nullopt;
    }
    TestTarget target{own_name, folder, entry, folder.parent_path(), true};
    const std::string parent_name = base::path_to_utf8(target.mods_folder.filename());
    if (parent_name.starts_with('@')) {
        target.name = fmt::format("{}/{}", parent_name, own_name);
        target.mods_folder = target.mods_folder.parent_path();
    }
    return target;
}

void print_lines(std::string_view prefix, std::string_view text) {
    for (std::string_view line : text_lines(text)) fmt::print("{}{}\n", prefix, line);
}

void print_result(const TestResult& result) {
    if (!result.message) {
        fmt::print("ok    {} ({:.0f} ms)\n", result.name, result.ms);
    } else {
        std::string at;
        if (result.failure_file && result.failure_line)
            at = fmt::format(" at {}:{}", base::path_to_utf8(*result.failure_file), *result.failure_line);
        fmt::print("FAIL  {}{}\n", result.name, at);
        print_lines("      ", *result.message);
    }
    print_lines("      | ", result.output);
}

}  // namespace

int run_mod_tests(const std::string& folder, const std::optional<std::string>& filter, bool no_tests_pass) {
    const std::optional<TestTarget> target = target_for(folder);
    if (!target) return 2;
    const std::atomic<bool> never_stop = false;
    const TestRun run = run_tests(*target, filter, never_stop);
    if (run.error) {
        // Rendered diagnostics end with a blank line each; the report ends with one line feed.
        std::string_view text = *run.error;
        while (text.ends_with('\n')) text.remove_suffix(1);
        fmt::print(stderr, "{}\n", text);
        return 2;
    }
    size_t failed = 0;
    for (const TestResult& result : run.results) {
        print_result(result);
        if (result.message) ++failed;
    }
    // A name that matches none of the mod's tests is a typo to mend, so the names come first;
    // "no #[test] functions found" would be untrue of a mod that has some.
    const bool unmatched = filter && run.results.empty() && !run.test_names.empty();
    if (unmatched) fmt::print("no test is named {}; the tests are: {}\n", *filter, fmt::join(run.test_names, ", "));
    fmt::print("{}: {} passed, {} failed in {:.0f} ms\n", run.name, run.results.size() - failed, failed, run.total_ms);
    if (run.results.empty()) {
        if (!unmatched)
            fmt::print("{}\n", no_tests_pass ? "no #[test] functions found (skipped)" : "no #[test] functions found");
        return no_tests_pass ? 0 : 1;
    }
    return failed ? 1 : 0;
}

std::optional<int> cli_test(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "test") return std::nullopt;
    if (args.size() == 2) {
        fmt::print(stderr, "usage: morvic test <mod folder> [test name]\n");
        return 2;
    }
    const std::optional<std::string> filter = args.size() > 3 ? std::optional(args[3]) : std::nullopt;
    return run_mod_tests(args[2], filter, false);
}

}  // namespace scripting
