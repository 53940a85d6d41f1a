// What one `save` costs a script when the mod's save file is already 1 MiB: read, replace,
// escape and write the whole file. The peer is the atomic write of the same text alone, so
// the ratio is what reading and rebuilding the entries add. Prints calls per second.
// BM_ManySavesInOneCall: 20,000 saves in one call, written once when the call ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/world/saves.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "rune/budget.h"
#include "script_host.h"
#include "temp_folder.h"

namespace {

using engine::world::World;

// A save file of 1 MiB less a little room for the key that the benchmark writes.
std::string big_save_text() {
    engine::world::SavePairs pairs;
    for (int i = 0; i < 1024; ++i) pairs.emplace_back("entry" + std::to_string(i), std::string(1000, 'a' + i % 26));
    return engine::world::save_file_text(pairs);
}

struct Saves {
    TempFolder folder;
    World world;
    std::string text = big_save_text();
    Saves() {
        world.current_mod_name = "bench";
        world.folders.saves = folder.path();
        (void)engine::world::write_save_file(world.folders.saves, world.save_path(), text);
    }
};

void BM_ScriptSave(benchmark::State& state) {
    Saves saves;
    ScriptHost host("pub fn put(v) { save(\"score\", v) }");
    rune::budget::Scope budget(rune::budget::kUnlimited);
    int64_t n = 0;
    for (auto _ : state) {
        auto result = host.call(saves.world, "put", {rune::make_string(std::to_string(++n))});
        if (!result) return state.SkipWithError(result.error().c_str());
    }
    const auto pairs = engine::world::read_save_file(saves.world.folders.saves, saves.world.save_path());
    if (pairs.size() != 1025 || pairs.back() != std::pair<std::string, std::string>("score", std::to_string(n)))
        state.SkipWithError("wrong save file");
    state.SetItemsProcessed(state.iterations());
}

// 20,000 saves of 100 keys in one script call, which writes the file once at its end.
// Goal: under 1 s; 63 ms at the fastest of three runs on 8 cores at a load average of 5.
void BM_ManySavesInOneCall(benchmark::State& state) {
    Saves saves;
    ScriptHost host("pub fn put() { for i in 0..20000 { save(`key${i % 100}`, `${i}`); } }");
    rune::budget::Scope budget(rune::budget::kUnlimited);
    for (auto _ : state) {
        auto result = host.call(saves.world, "put");
        if (!result) return state.SkipWithError(result.error().c_str());
    }
    const auto pairs = engine::world::read_save_file(saves.world.folders.saves, saves.world.save_path());
    if (pairs.size() != 1124 || pairs.back() != std::pair<std::string, std::string>("key99", "19999"))
        state.SkipWithError("wrong save file");
    state.SetItemsProcessed(state.iterations() * 20000);
}

void BM_BareWrite(benchmark::State& state) {
    Saves saves;
    for (auto _ : state)
        if (!engine::world::write_save_file(saves.world.folders.saves, saves.world.save_path(), saves.text)) return state.SkipWithError("no write");
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ScriptSave", BM_ScriptSave),
                        benchmark::RegisterBenchmark("BM_ManySavesInOneCall", BM_ManySavesInOneCall),
                        benchmark::RegisterBenchmark("BM_BareWrite", BM_BareWrite)})
        bench->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.time("BM_ScriptSave"); ms > 0)
        std::printf("%-40s %.0f calls/s\n", "save into a 1 MiB file", 1000 / ms);
    reporter.print_ratio("BM_ScriptSave", "BM_BareWrite", "save / bare atomic write");
    reporter.print_ratio("BM_ManySavesInOneCall", "BM_BareWrite", "20,000 saves in a call / bare atomic write");
    benchmark::Shutdown();
}
