#pragma once
// The `#[test]` runner behind `rune test`, open to hosts that test scripts against a
// context of their own (native modules included).
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "rune/context.h"

namespace rune {

struct TestRun {
    size_t passed = 0;
    size_t failed = 0;
    // One line per test ("test name ... ok" / "... FAILED" with the error and any output),
    // then build diagnostics where the file did not build.
    std::string report;
};

// The budget each test runs under, as the host gives mod tests.
inline constexpr int64_t kTestBudget = 200'000'000;

// Compiles the file against the context and runs each of its tests on a fresh VM.
TestRun run_test_file(const std::filesystem::path& file, const std::shared_ptr<const Context>& context);

}  // namespace rune
