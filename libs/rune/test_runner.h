#pragma once
// The `#[test]` runner behind `rune test`, open to hosts that test scripts against a
// context of their own (native modules included).
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "rune/context.h"
#include "rune/vm.h"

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
// The bytes of script values each test (and `rune run`) may hold, as the host gives mod tests.
inline constexpr int64_t kTestMemoryLimit = int64_t{1} << 30;

// Calls the function without arguments under the memory limit; an allocation the system
// refuses ends the call with err::memory_refused() instead of an exception.
std::expected<Value, VmError> call_within(Vm& vm, Hash hash, std::string_view name, int64_t memory_limit);

// Compiles the file against the context and runs each of its tests on a fresh VM with
// call_within, so a test whose allocation the system refuses fails like any other.
TestRun run_test_file(const std::filesystem::path& file, const std::shared_ptr<const Context>& context,
                      int64_t memory_limit = kTestMemoryLimit);

}  // namespace rune
