// The frame cost of the mod manager itself, beside the bare engine calls it makes: the same
// 20 handlers called straight on their VMs, without lending the World, slices or bookkeeping.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "rune/hash.h"
#include "scripting/mods.h"
#include "temp_folder.h"

namespace {

constexpr int kMods = 20;
constexpr double kFrame = 1.0 / 60.0;

struct Fixture {
    TempFolder temp;
    std::filesystem::path root = temp.path();
    engine::world::World world;
    std::optional<scripting::ModRunner> runner;

    Fixture() {
        for (int i = 0; i < kMods; ++i)
            (void)base::write_file_creating_folders(root / "mods" / ("mod" + std::to_string(i)) / "mod.rn",
                                                    "pub fn init() { 0 }\n"
                                                    "pub fn update(dt, state) { }\n"
                                                    "pub fn fixed_update(dt, state) { }\n");
        world.folders.mods = root / "mods";
        runner.emplace(std::move(*scripting::ModRunner::create(root / "mods")));
        runner->update(world, kFrame);  // loads every mod
    }
    // The runner lets go of the mods before the folder goes.
    ~Fixture() { runner.reset(); }
};

void BM_ModUpdate(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.runner->update(f.world, kFrame);
    state.counters["loaded"] = double(std::ranges::count_if(f.runner->mods, &scripting::RunningMod::loaded));
}

void BM_BareHandlerCalls(benchmark::State& state) {
    Fixture f;
    const rune::Hash update = rune::hash_path_text("update");
    const rune::Hash fixed = rune::hash_path_text("fixed_update");
    for (auto _ : state) {
        for (scripting::RunningMod& mod : f.runner->mods) {
            rune::Vm& vm = *mod.compiled->vm;
            benchmark::DoNotOptimize(vm.call(fixed, {rune::Value::f64(kFrame), mod.state}));
            benchmark::DoNotOptimize(vm.call(update, {rune::Value::f64(kFrame), mod.state}));
        }
    }
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define FRAME_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true)
FRAME_BENCH(BM_ModUpdate);
FRAME_BENCH(BM_BareHandlerCalls);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmod update: %.1f us per frame (goal under 200 us)\n", reporter.time("BM_ModUpdate"));
    reporter.print_ratio("BM_ModUpdate", "BM_BareHandlerCalls", "mod update / bare handler calls");
    benchmark::Shutdown();
    return 0;
}
