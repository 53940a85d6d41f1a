// RoomsManager::pump with 50 loaded, linked mods that each have a waiting command, the
// permission check of every one included (goal: under 1 ms a frame), beside the peer: reading
// the same 50 link files and nothing else.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cloud/mod_link.h"
#include "cloud/online_permission.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "protocol/link_file.h"
#include "scripting/rooms.h"
#include "temp_folder.h"

namespace {

// The report lines in main spell this count out as 50, so change them together with it.
constexpr int kMods = 50;

// Both benchmarks build their own copy before the timed loop, so making the folders and writing
// the 50 link files is not measured.
struct Fixture {
    Fixture() {
        std::filesystem::create_directories(saves);
        cloud.server = "https://cloud.example";
        cloud.token = "bench-token";
        cloud.lists_loaded = true;
        for (int i = 0; i < kMods; ++i) {
            const std::string name = "@bench/mod" + std::to_string(i);
            protocol::Installed link;
            link.project = "proj" + std::to_string(i);
            link.revision = "rel" + std::to_string(i);
            link.version = "1.0.0";
            link.permissions = {protocol::Scope::RoomsPlay};
            // Same address as cloud.server above, so each link belongs to the server the cloud
            // state is signed in to.
            link.server = "https://cloud.example";
            std::filesystem::create_directories(mods / name);
            (void)protocol::write_link_file(mods / name / protocol::link_file_name, link);
            names.push_back(name);
            // One List command per mod, queued only here: the timed loop adds none, so each frame
            // has to find the same 50 still waiting.
            world.room_commands.emplace_back(name, room_client::RoomCommand{room_client::RoomCommand::List{}});
        }
        world.mod_names = names;
    }
    TempFolder mods;
    TempFolder saves_folder;
    // Built from saves_folder, so it must stay declared below it: members are initialised in
    // declaration order. The constructor body runs after that and can use it to create the
    // directory.
    std::filesystem::path saves = saves_folder / "saves";
    std::vector<std::string> names;
    cloud::CloudState cloud;
    engine::world::World world;
};

void BM_PumpFiftyWaitingMods(benchmark::State& state) {
    Fixture f;
    scripting::RoomsManager rooms;
    // Holds the fixture by reference, so f has to outlive every pump that is given this function.
    const scripting::PermissionFn permission = [&](std::string_view mod) {
        return cloud::check_online_permission(f.cloud, f.mods.path(), f.saves, mod);
    };
    for (auto _ : state) {
        rooms.retain_mods(f.world.mod_names, f.world);
        rooms.pump(f.world, permission);
    }
    // Checked once after the loop, outside the timing. A count other than 1 means a command was
    // taken, lost or doubled along the way, and the frames would then not all have done the work
    // for 50 waiting mods.
    for (const std::string& name : f.names)
        if (rooms.waiting(name) != 1) return state.SkipWithError("a command stopped waiting");
}

void BM_ReadFiftyLinks(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        for (const std::string& name : f.names) benchmark::DoNotOptimize(cloud::read_mod_link(f.mods / name));
}

}  // namespace

int main(int argc, char** argv) {
    // Wall time is used here and by the reporter below, because time spent blocked on reading
    // files does not show up as CPU time.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_PumpFiftyWaitingMods", BM_PumpFiftyWaitingMods),
                        benchmark::RegisterBenchmark("BM_ReadFiftyLinks", BM_ReadFiftyLinks)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double us = reporter.time("BM_PumpFiftyWaitingMods"); us > 0)
        std::printf("%-40s %.1f us a frame (goal: under 1000)\n", "pump, 50 waiting linked mods", us);
    reporter.print_ratio("BM_PumpFiftyWaitingMods", "BM_ReadFiftyLinks", "pump / reading the 50 link files");
    benchmark::Shutdown();
}
