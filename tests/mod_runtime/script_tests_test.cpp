// The `.rn` scripts in fixtures/mod_runtime/scripts, each run by the engine's test runner
// against the engine's defaults plus `math` and `table`, with `check::catch` for raised errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "mod_runtime/math_module.h"
#include "mod_runtime/table_module.h"
#include "rune/module.h"
#include "rune/objects.h"
#include "rune/test_runner.h"
#include "rune/vm.h"

namespace {

namespace fs = std::filesystem;

fs::path scripts_folder() { return fs::path(MORVIC_TEST_FIXTURES) / "mod_runtime" / "scripts"; }

std::shared_ptr<const rune::Context> script_context() {
    rune::ContextBuilder builder;
    builder.install_std();
    if (!mod_runtime::install_math_module(builder) || !mod_runtime::install_table_module(builder)) return nullptr;
    rune::Module check("check");
    // Ok(value) of a closure, or Err(text) of the error it raised, so a script can assert on it.
    check.function("catch", [](rune::Vm& vm, rune::Value f) -> rune::Value {
        auto result = vm.callback(f, {});
        if (result) return rune::make_ok(std::move(*result));
        return rune::make_err(rune::make_string(result.error().text()));
    });
    if (!builder.install(std::move(check))) return nullptr;
    return builder.build();
}

std::vector<std::string> script_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scripts_folder()))
        if (entry.path().extension() == ".rn") names.push_back(entry.path().stem().string());
    std::ranges::sort(names);
    return names;
}

class ModRuntimeScripts : public testing::TestWithParam<std::string> {};

TEST_P(ModRuntimeScripts, Pass) {
    const auto context = script_context();
    ASSERT_TRUE(context);
    const rune::TestRun run = rune::run_test_file(scripts_folder() / (GetParam() + ".rn"), context);
    EXPECT_EQ(run.failed, 0u) << run.report;
    EXPECT_GT(run.passed, 0u) << run.report;
}

INSTANTIATE_TEST_SUITE_P(Files, ModRuntimeScripts, testing::ValuesIn(script_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
