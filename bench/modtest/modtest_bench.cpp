/*
 * Times whole runs of a generated mod script with 1,000 passing tests, written once to a temporary
 * folder before the loop, and reports tests per second.
 */
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>

#include "scripting/modtest.h"
#include "temp_folder.h"

namespace {

constexpr int kTests = 1000;

scripting::TestTarget thousand_tests(const TempFolder& mods) {
    std::string text;
    // Doubled braces are fmt's escape for single ones. Pass 7 writes adds_7, which asserts that 7
    // + 1 equals 8.
    for (int i = 0; i < kTests; ++i) text += fmt::format("#[test]\nfn adds_{}() {{\n    assert_eq!({} + 1, {});\n}}\n", i, i, i + 1);
    mods.write("many/mod.rn", text);
    return {"many", mods / "many", mods / "many" / "mod.rn", mods.path(), true};
}

}  // namespace

static void BM_RunThousandTests(benchmark::State& state) {
    TempFolder mods;
    const scripting::TestTarget target = thousand_tests(mods);
    const std::atomic<bool> stop = false;
    for (auto _ : state) {
        const scripting::TestRun run = scripting::run_tests(target, std::nullopt, stop);
        const bool all_passed = std::ranges::none_of(run.results, [](const auto& r) { return r.message.has_value(); });
        // none_of also holds for an empty list, so the number of results is checked beside it.
        if (run.error || run.results.size() != kTests || !all_passed) state.SkipWithError("the run did not pass");
        benchmark::DoNotOptimize(run.total_ms);
    }
    state.counters["tests"] = benchmark::Counter(double(kTests) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunThousandTests)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
