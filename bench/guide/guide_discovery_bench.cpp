// `discover_guides` over a mods folder of 100 mods with 100 small guide files each (10,000
// files), beside a plain read of the same files. Every walk after the first finds the files
// unchanged and reads none of them again, so the ratio is what the walk and the status of
// each file cost against reading them all. Goal: the discovery under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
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

void BM_DiscoverGuides(benchmark::State& state) {
    const std::filesystem::path mods = folder().mods.path();
    for (auto _ : state) {
        const auto guides = engine::world::discover_guides(mods);
        if (guides.size() != size_t(kMods * kGuidesPerMod)) return state.SkipWithError("wrong guide count");
        benchmark::DoNotOptimize(guides.data());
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
                        benchmark::RegisterBenchmark("BM_ReadGuideFiles", BM_ReadGuideFiles)})
        bench->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_DiscoverGuides", "BM_ReadGuideFiles", "discover / plain reads");
    benchmark::Shutdown();
}
