// `discover_guides` over a mods folder of 100 mods with 100 small guide files each (10,000
// files), beside a plain read of the same files: a first walk, which reads and parses every
// file, and a later one, which finds them unchanged and reads none again. Goal: both under
// 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/files.h"
#include "engine/world/guide_discovery.h"
#include "fastest_run_reporter.h"
#include "temp_folder.h"

namespace {

constexpr int kMods = 100, kGuidesPerMod = 100;

struct GuideFolder {
    TempFolder mods;
    GuideFolder() {
        for (int m = 0; m < kMods; ++m)
            for (int g = 0; g < kGuidesPerMod; ++g)
                mods.write("mod" + std::to_string(m) + "/guides/g" + std::to_string(g) + ".json",
                           R"({"title": "A guide", "steps": [{"text": "Press Space"}]})");
    }
};

GuideFolder& folder() {
    static GuideFolder made;
    return made;
}

bool found_all(benchmark::State& state, const std::vector<engine::world::Guide>& guides) {
    benchmark::DoNotOptimize(guides.data());
    if (guides.size() == size_t(kMods * kGuidesPerMod)) return true;
    state.SkipWithError("wrong guide count");
    return false;
}

void BM_DiscoverGuides(benchmark::State& state) {
    const std::filesystem::path mods = folder().mods.path();
    for (auto _ : state)
        if (!found_all(state, engine::world::discover_guides(mods))) return;
}

// Walks that know nothing yet; letting go of what they read is not timed.
void BM_DiscoverGuidesFirstWalk(benchmark::State& state) {
    const std::filesystem::path mods = folder().mods.path();
    for (auto _ : state) {
        auto walks = std::make_unique<engine::world::GuideWalks>();
        std::vector<engine::world::Guide> guides = walks->discover(mods);
        state.PauseTiming();
        const bool all = found_all(state, guides);
        guides.clear();
        walks.reset();
        state.ResumeTiming();
        if (!all) return;
    }
}

void BM_ReadGuideFiles(benchmark::State& state) {
    const std::filesystem::path mods = folder().mods.path();
    for (auto _ : state)
        for (int m = 0; m < kMods; ++m)
            for (int g = 0; g < kGuidesPerMod; ++g)
                benchmark::DoNotOptimize(base::read_file(mods / ("mod" + std::to_string(m)) / "guides" /
                                                         ("g" + std::to_string(g) + ".json")));
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_DiscoverGuides", BM_DiscoverGuides),
                        benchmark::RegisterBenchmark("BM_DiscoverGuidesFirstWalk", BM_DiscoverGuidesFirstWalk),
                        benchmark::RegisterBenchmark("BM_ReadGuideFiles", BM_ReadGuideFiles)})
        bench->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_DiscoverGuides", "BM_ReadGuideFiles", "discover / plain reads");
    reporter.print_ratio("BM_DiscoverGuidesFirstWalk", "BM_ReadGuideFiles", "first walk / plain reads");
    benchmark::Shutdown();
}
