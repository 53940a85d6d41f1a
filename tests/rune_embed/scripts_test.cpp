// The native test module driven from Rune test scripts through the `rune test` runner.
#include <gtest/gtest.h>

#include "counter_module.h"
#include "rune/test_runner.h"

namespace rune::testing {
namespace {

TEST(RuneEmbedScripts, CounterScriptPasses) {
    auto context = counter_context();
    ASSERT_TRUE(context);
    TestRun run = run_test_file(std::filesystem::path(MORVIC_TEST_FIXTURES) / "rune_embed" / "counter.rn", context);
    EXPECT_EQ(run.failed, 0u) << run.report;
    EXPECT_EQ(run.passed, 12u) << run.report;
}

}  // namespace
}  // namespace rune::testing
