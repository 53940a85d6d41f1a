// What a mod load costs on the main thread for a mod with 16 locked dependencies of 1 MiB
// each, all cached: `cloud::install_dependencies` (which finds every entry cached and so
// builds no local copy) followed by the mod runtime's read of the lock and the cache. The
// first load checks every package; a repeated load of the unchanged mod should reuse those
// checks (goal: under 20 ms).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <string>

#include "cloud/local_dependencies.h"
#include "mod_runtime/mod_sources.h"
#include "noise_bytes.h"
#include "protocol/dependency_cache.h"
#include "protocol/dependencies.h"
#include "published_package.h"
#include "temp_folder.h"

namespace {

constexpr int kDependencies = 16;
constexpr size_t kPackageBytes = 1u << 20;

// "@me/game" in a mods folder, its lock and its full cache, made once.
struct CachedGame {
    TempFolder root;
    std::filesystem::path mods = root / "mods";
    std::filesystem::path game = mods / "@me/game";

    CachedGame() {
        protocol::DependencyLock lock;
        std::string declared;
        for (int i = 0; i < kDependencies; ++i) {
            const std::string name = fmt::format("@lib/part{:02}", i);
            const std::map<std::string, std::string> files{
                {"mod.rn", fmt::format("pub fn part() {{ {} }}\n", i)},
                {"data/track.bin", noise(kPackageBytes, i + 1)},
            };
            const protocol::DownloadPackage download =
                published_package(name, "1.0.0", fmt::format("rel-{}", i), files, fmt::format("proj-{}", i));
            const protocol::ModAttribution& attribution = download.revision.release.attribution;
            const protocol::LockedDependency locked{"1.0.0", download.revision.project_id, attribution.release_id,
                                                    attribution.content_hash};
            if (!protocol::write_dependency_cache(game, name, locked, download)) std::abort();
            lock.packages.emplace(name, locked);
            declared += fmt::format("{}\"{}\":\"^1\"", declared.empty() ? "" : ",", name);
        }
        root.write("mods/@me/game/mod.rn", "fn main() {}");
        root.write("mods/@me/game/morvic.json", fmt::format(R"({{"dependencies":{{{}}}}})", declared));
        root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock));
    }
};

CachedGame& cached_game() {
    static CachedGame made;
    return made;
}

void load(benchmark::State& state, const CachedGame& g) {
    if (!cloud::install_dependencies(g.game)) return state.SkipWithError("install_dependencies failed");
    const mod_runtime::ModSources sources = mod_runtime::mod_sources(g.mods, g.game);
    if (sources.load_error) return state.SkipWithError(sources.load_error->c_str());
    if (sources.dependency_modules.size() != kDependencies) state.SkipWithError("a dependency module is missing");
    benchmark::DoNotOptimize(sources);
}

// Runs once, before anything has seen the packages.
void BM_FirstLoad(benchmark::State& state) {
    CachedGame& g = cached_game();
    for (auto _ : state) load(state, g);
}
BENCHMARK(BM_FirstLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RepeatedLoad(benchmark::State& state) {
    CachedGame& g = cached_game();
    load(state, g);
    for (auto _ : state) load(state, g);
}
BENCHMARK(BM_RepeatedLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
