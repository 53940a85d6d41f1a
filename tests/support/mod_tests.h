#pragma once
// A mod folder's own #[test] functions run as `morvic test` runs them, each expected to pass.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "scripting/modtest.h"

// Runs the tests of `mods / name` (entry mod.rn) and expects exactly `count`, all passing.
inline void expect_mod_tests_pass(const std::filesystem::path& mods, const std::string& name, std::size_t count) {
    const std::atomic<bool> stop = false;
    const scripting::TestRun result =
        scripting::run_tests({name, mods / name, mods / name / "mod.rn", mods, true}, std::nullopt, stop);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.results.size(), count);
    for (const scripting::TestResult& test : result.results)
        EXPECT_FALSE(test.message) << test.name << ": " << *test.message;
}
