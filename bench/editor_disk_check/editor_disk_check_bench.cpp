// The editor's disk re-check over 300 mods of 50 files each in nested folders, with 20 open
// tabs. Goal: under 10 ms a re-check. The peer walks the same folder once and reads each
// entry's kind, the least any listing of it costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/files.h"
#include "editor/editor.h"
#include "fastest_run_reporter.h"
#include "scripting/mods.h"

namespace fs = std::filesystem;

namespace {

// Times the editor's re-check of a generated mods folder and a plain recursive walk over the same
// files. Both use one shared Setup, which writes the files first, then creates the runner and the
// editor over them and opens the tabs. Each benchmark checks its count, so a run that missed mods
// or files fails instead of looking fast.
constexpr int kMods = 300, kFilesPerMod = 50;

// mod.rn, then files spread over a/, a/b/ and c/ of each mod.
struct Setup {
    fs::path root;
    std::unique_ptr<scripting::ModRunner> runner;
    std::unique_ptr<editor::Editor> editor;

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "morvic-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        const fs::path mods = root / "mods";
        const char* folders[] = {"", "a/", "a/b/", "c/"};
        for (int m = 0; m < kMods; ++m) {
            const fs::path mod = mods / ("Mod" + std::to_string(m));
            (void)base::write_file_creating_folders(mod / "mod.rn", "pub fn init() { {} }\n");
            // Counting starts at 1 because mod.rn is the first of the 50 files. The remainder
            // picks the folder: part1 goes to a/, part2 to a/b/, part3 to c/ and part4 beside
            // mod.rn.
            for (int f = 1; f < kFilesPerMod; ++f)
                (void)base::write_file_creating_folders(mod / (std::string(folders[f % 4]) + "part" + std::to_string(f) + ".rn"),
                                                        "fn f() {}\n");
        }
        auto made = scripting::ModRunner::create(mods);
        if (!made) std::abort();
        runner = std::make_unique<scripting::ModRunner>(std::move(*made));
        editor = std::make_unique<editor::Editor>(mods);
        for (int t = 0; t < 20; ++t) {
            // The tabs belong to mods 0, 7, 14 and so on up to 133, which stays below kMods;
            // a/part1.rn exists in each because 1 % 4 picks a/.
            editor->open_file(mods / ("Mod" + std::to_string(t * 7)) / "a/part1.rn");
            editor->tabs.back().preview = false;
        }
    }
    ~Setup() {
        std::error_code ignored;
        // The error_code overload reports a filesystem error without throwing, which in a
        // destructor would end the program.
        fs::remove_all(root, ignored);
    }
};

Setup& setup() {
    // Built on the first call, before a timed loop starts, and kept until the program exits.
    static Setup shared;
    return shared;
}

void BM_RecheckDisk(benchmark::State& state) {
    Setup& s = setup();
    // Kept across repetitions, so each step is a re-check due.
    static editor::Clock::time_point now = editor::Clock::now();
    for (auto _ : state) {
        // The time is passed in as an argument, so a second goes by without any waiting.
        now += std::chrono::seconds(1);
        s.editor->recheck_disk(*s.runner, now);
    }
    state.counters["mods"] = static_cast<double>(s.editor->mods_list.size());
    if (s.editor->mods_list.size() != kMods) state.SkipWithError("the re-check lost mods");
}

void BM_WalkFolder(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        std::size_t files = 0;
        // Folders are entries too but add 0, so a full walk counts 300 x 50 = 15,000 files.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(s.root / "mods"))
            files += entry.is_regular_file();
        benchmark::DoNotOptimize(files);
        if (files != kMods * kFilesPerMod) state.SkipWithError("the walk lost files");
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_RecheckDisk", BM_RecheckDisk),
                        benchmark::RegisterBenchmark("BM_WalkFolder", BM_WalkFolder)})
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The time is in the registered unit, milliseconds; changing that unit means changing this
    // text too.
    if (const double ms = reporter.time("BM_RecheckDisk"); ms > 0)
        std::printf("%-40s %.2f ms a re-check (goal: under 10)\n", "disk re-check, 300 mods x 50 files", ms);
    reporter.print_ratio("BM_RecheckDisk", "BM_WalkFolder", "re-check / bare walk");
    benchmark::Shutdown();
}
