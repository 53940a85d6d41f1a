// The frame cost of the mod manager itself, beside the bare engine calls it makes: the same
// handlers called straight on their VMs, without lending the World, slices or bookkeeping.
// Once with 20 mods, and once with 3,000, where the folder rescans (one every 15 frames, as
// at 60 frames a second) and the per-mod bookkeeping dominate.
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

constexpr int kFewMods = 20;
constexpr int kManyMods = 3000;
constexpr int kFramesPerRescan = 15;  // 250 ms at 60 frames a second
constexpr double kFrame = 1.0 / 60.0;

struct Fixture {
    TempFolder temp;
    std::filesystem::path root = temp.path();
    engine::world::World world;
    std::optional<scripting::ModRunner> runner;

    explicit Fixture(int mods) {
        for (int i = 0; i < mods; ++i)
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

// Built once: compiling 3,000 mods per repetition would dwarf what is measured.
Fixture& many() {
    static Fixture f(kManyMods);
    return f;
}

void bare_calls(Fixture& f) {
    const rune::Hash update = rune::hash_path_text("update");
    const rune::Hash fixed = rune::hash_path_text("fixed_update");
    for (scripting::RunningMod& mod : f.runner->mods) {
        rune::Vm& vm = *mod.compiled->vm;
        benchmark::DoNotOptimize(vm.call(fixed, {rune::Value::f64(kFrame), mod.state}));
        benchmark::DoNotOptimize(vm.call(update, {rune::Value::f64(kFrame), mod.state}));
    }
}

void BM_ModUpdate(benchmark::State& state) {
    Fixture f(kFewMods);
    for (auto _ : state) f.runner->update(f.world, kFrame);
    state.counters["loaded"] = double(std::ranges::count_if(f.runner->mods, &scripting::RunningMod::loaded));
}

void BM_BareHandlerCalls(benchmark::State& state) {
    Fixture f(kFewMods);
    for (auto _ : state) bare_calls(f);
}

// Idle frames of 3,000 loaded mods, one in 15 rescanning the folder.
void BM_ModUpdate3000(benchmark::State& state) {
    Fixture& f = many();
    int frame = 0;
    for (auto _ : state) {
        if (++frame % kFramesPerRescan == 0) f.runner->rescan_soon();
        f.runner->update(f.world, kFrame);
    }
    state.counters["loaded"] = double(std::ranges::count_if(f.runner->mods, &scripting::RunningMod::loaded));
}

// A frame that rescans, every time: the listing of the mods folder, the entry file and change
// stamp of each of the 3,000 mods, then their handlers.
void BM_RescanFrame3000(benchmark::State& state) {
    Fixture& f = many();
    for (auto _ : state) {
        f.runner->rescan_soon();
        f.runner->update(f.world, kFrame);
    }
}

void BM_BareHandlerCalls3000(benchmark::State& state) {
    Fixture& f = many();
    for (auto _ : state) bare_calls(f);
}

#define FRAME_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<5>)
FRAME_BENCH(BM_ModUpdate);
FRAME_BENCH(BM_BareHandlerCalls);
FRAME_BENCH(BM_ModUpdate3000);
FRAME_BENCH(BM_RescanFrame3000);
FRAME_BENCH(BM_BareHandlerCalls3000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmod update: %.1f us per frame (goal under 200 us)\n", reporter.time("BM_ModUpdate"));
    reporter.print_ratio("BM_ModUpdate", "BM_BareHandlerCalls", "mod update / bare handler calls");
    const double many_frame = reporter.time("BM_ModUpdate3000"), many_bare = reporter.time("BM_BareHandlerCalls3000");
    std::printf("3000 mods: %.2f ms per frame, %.2f ms of it the mod manager's own (goal under 5 ms)\n",
                many_frame / 1000, (many_frame - many_bare) / 1000);
    reporter.print_ratio("BM_ModUpdate3000", "BM_BareHandlerCalls3000", "3000 mods: mod update / bare handler calls");
    std::printf("3000 mods: a frame that rescans costs %.2f ms\n", reporter.time("BM_RescanFrame3000") / 1000);
    benchmark::Shutdown();
    return 0;
}
