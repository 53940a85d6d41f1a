// How long the app takes to show its first frame, and what one frame of an empty world costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/shell.h"
#include "child_process.h"
#include "sys/log.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The data folder as a fresh install has it: the app reads its mods folder at start.
app::DataDirs dirs_in(const TempFolder& folder) {
    std::filesystem::create_directories(folder / "mods");
    return {folder / "mods", folder / "saves", folder / "morvic.log", std::nullopt};
}

// From exec to the log line of the first frame's photograph (the frame is presented with it).
void BM_ProcessStartToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TempFolder data;
        const Clock::time_point start = Clock::now();
        ChildProcess app({MORVIC_EXECUTABLE},
                         {{"MORVIC_DATA_DIR", data.path().string()},
                          {"MORVIC_SCREENSHOT", (data / "first.png").string()},
                          {"MORVIC_SCREENSHOT_AT", "1"}},
                         data.path().string());
        std::string seen;
        if (!app.wait_for_output("screenshot saved", std::chrono::seconds(60), seen)) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        app.wait();
    }
}
BENCHMARK(BM_ProcessStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The run loop's own start-up and first frame, inside this process.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TempFolder data;
        base::Result<std::unique_ptr<app::Shell>> shell = app::start_shell(dirs_in(data));
        if (!shell || !app::run_frame(**shell)) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.PauseTiming();
        shell->reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Whole frames (events, update, GUI, scene, present) of a World with nothing in it.
void BM_EmptyWorldFrame(benchmark::State& state) {
    TempFolder data;
    base::Result<std::unique_ptr<app::Shell>> shell = app::start_shell(dirs_in(data));
    if (!shell) {
        state.SkipWithError(shell.error().c_str());
        return;
    }
    for (int i = 0; i < 5; ++i) (void)app::run_frame(**shell);  // warm up pipelines and targets
    for (auto _ : state)
        if (base::Result<app::FrameEnd> end = app::run_frame(**shell); !end || *end != app::FrameEnd::Continue) {
            state.SkipWithError("the frame loop ended");
            break;
        }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmptyWorldFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
