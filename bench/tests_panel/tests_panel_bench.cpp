// The run-on-save walk of a watched mod: the newest write time among 2,000 files in 40
// folders (and a hidden folder of 200 more it must skip). Goal: under 5 ms. The peer lists the
// same tree with the standard library's recursive iterator and reads each file's time too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "editor/tests_panel.h"
#include "fastest_run_reporter.h"

namespace fs = std::filesystem;

namespace {

// Times the search for the newest write time in a mod's folder beside a plain recursive listing of
// the same folder. BigMod writes the tree when big_mod() is first called, both benchmarks read it
// without changing it, and its destructor removes it at exit. The fastest of five repetitions of
// each goes to the reporter, from which main prints the walk's time and the ratio.
struct BigMod {
    fs::path root;
    scripting::TestTarget target;

    BigMod() {
        std::string pattern = (fs::temp_directory_path() / "morvic-bench-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the X's in place, so it needs
        // the string's own writable buffer.
        root = mkdtemp(pattern.data());
        const fs::path mod = root / "mods" / "big";
        for (int folder = 0; folder < 40; ++folder)
            for (int file = 0; file < 50; ++file)
                (void)base::write_file_creating_folders(
                    mod / ("part" + std::to_string(folder)) / ("f" + std::to_string(file) + ".rn"), "fn f() {}\n");
        // The peer does not skip hidden folders, so it reads the times of 2,200 files against the
        // walk's 2,000.
        for (int file = 0; file < 200; ++file)
            (void)base::write_file_creating_folders(mod / ".cache" / ("c" + std::to_string(file)), "x");
        target = {"big", mod, mod / "mod.rn", root / "mods", true};
    }
    ~BigMod() {
        // With an error code remove_all reports a failed removal instead of throwing, which would
        // end the program from a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

BigMod& big_mod() {
    static BigMod mod;
    return mod;
}

void BM_RunOnSaveWalk(benchmark::State& state) {
    const scripting::TestTarget& target = big_mod().target;
    for (auto _ : state) benchmark::DoNotOptimize(editor::tests_panel::newest_modified_time(target));
}
BENCHMARK(BM_RunOnSaveWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(keep_fastest<5>);

void BM_RecursiveListing(benchmark::State& state) {
    const fs::path folder = big_mod().target.folder;
    for (auto _ : state) {
        fs::file_time_type newest{};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) newest = std::max(newest, entry.last_write_time());
        benchmark::DoNotOptimize(newest);
    }
}
BENCHMARK(BM_RecursiveListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(keep_fastest<5>);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("run-on-save walk: %.2f ms (goal: under 5 ms)\n", reporter.time("BM_RunOnSaveWalk"));
    reporter.print_ratio("BM_RunOnSaveWalk", "BM_RecursiveListing", "walk / recursive listing");
    benchmark::Shutdown();
    return 0;
}
