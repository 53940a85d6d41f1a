#pragma once
// Running a mod's #[test] functions, each against a fresh World: `morvic test <mod folder>
// [test name]` on the console, the submit command before an upload, and the editor's tests
// panel on a worker thread of its own.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace scripting {

// The mod to test.
struct TestTarget {
    std::string name;                    // "hop", or "@arcade/hop" inside a namespace folder
    std::filesystem::path folder;        // its folder, or its script for a single-file mod
    std::filesystem::path entry;         // the entry script
    std::filesystem::path mods_folder;   // the folder that holds the mod (or its namespace folder)
    bool in_folder = true;               // clear for a single-file mod
};

// One test's outcome; `message` is absent when it passed.
struct TestResult {
    std::string name;    // "jumps", "tests::jumps"
    std::string output;  // what the scripts printed; empty when it was not UTF-8
    std::optional<std::filesystem::path> file;
    uint32_t line = 0;   // of the declaration, as the compile step lists it
    std::optional<std::string> message;
    std::optional<std::filesystem::path> failure_file;  // both set or both absent
    std::optional<uint32_t> failure_line;
    double ms = 0;
};

struct TestRun {
    std::string name;
    std::vector<TestResult> results;  // in the order the tests ran
    std::optional<std::string> error;  // the run could not start; `results` is then empty
    double total_ms = 0;               // compilation included
    bool stopped = false;              // `stop` was seen before every selected test ran
    std::vector<std::string> test_names{};  // every #[test] of the mod, selected or not, in run order
};

// Runs the selected tests (all, or those named `filter` or ending in "::" and `filter`) on
// the calling thread, each under the engine's test budget (rune::kTestBudget instructions)
// and no wall-clock limit. `stop` is read before each test; a running test is never interrupted.
// Prints nothing.
TestRun run_tests(const TestTarget& target, const std::optional<std::string>& filter, const std::atomic<bool>& stop);

// Tests the mod folder and prints the report: 0 all passed, 1 a failure or (unless
// `no_tests_pass`) no test found, 2 a folder without an entry script or a run that could not
// start.
int run_mod_tests(const std::string& folder, const std::optional<std::string>& filter, bool no_tests_pass);

// No status unless the first argument is exactly "test"; otherwise the process status.
// `args` starts with the program's path.
std::optional<int> cli_test(const std::vector<std::string>& args);

}  // namespace scripting
