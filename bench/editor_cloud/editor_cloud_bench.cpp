// Editor::update_cloud_side in a frame in which nothing changes, signed in, with 3,000 public
// releases and 200 projects of 3 versions each (goal: under 1 ms), beside a peer that only
// copies the same two server lists. The cloud side draws the cloud windows and dialogs, so it
// runs inside a headless GUI frame, as in the app; an empty frame is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api_server.h"
#include "editor/editor.h"
#include "fastest_run_reporter.h"
#include "gui_frame.h"
#include "scripting/mods.h"
#include "server_lists.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"

namespace {

constexpr int kReleases = 3000;
constexpr int kProjects = 200;

struct ServerLists {
    std::vector<protocol::ModRelease> releases;
    std::vector<protocol::Project> projects;
    ServerLists() {
        for (int i = 0; i < kReleases; ++i) releases.push_back(sample_release(i, 2700));
        for (int i = 0; i < kProjects; ++i) projects.push_back(sample_project(i, 2700));
    }
};

void BM_UnchangedCloudFrame(benchmark::State& state) {
    const ServerLists lists;
    TempFolder root;
    std::filesystem::create_directories(root / "mods");
    std::filesystem::create_directories(root / "saves");
    ApiServer server;
    engine::world::World world;
    world.folders.mods = root / "mods";
    world.folders.saves = root / "saves";
    auto runner = scripting::ModRunner::create(root / "mods");
    if (!runner) return state.SkipWithError(runner.error().c_str());
    editor::Editor editor(root / "mods");
    cloud::CloudState& cloud = editor.cloud;
    cloud.server = server.url();
    cloud.config_loaded = true;  // as after the first frame
    cloud.token = "bench-token";
    cloud.account = protocol::Account{"a1", "ada"};
    cloud.save_sync_account = "a1";  // the first sync of the run is done
    cloud.client_update_checked_at = cloud.now();
    cloud.mods = lists.releases;
    cloud.projects = lists.projects;
    for (int i = 0; i < kProjects; i += 2) cloud.project_updates["project-" + std::to_string(i)] = cloud::sync::ProjectUpdateState::NoUpdate;
    cloud.sync_scan_needed = false;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    const auto frame = [&] { gui.run(frame_input(time += 1.0 / 60), [&] { editor.update_cloud_side(*runner, world); }); };
    frame();  // the lists' first publication
    world.events.clear();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    if (!world.events.empty() || cloud.job || world.public_experiences.empty() || world.remote_experiences.size() != kProjects)
        state.SkipWithError("the frame was not an unchanged one");
}

// What the GUI frame around the cloud side costs by itself.
void BM_EmptyGuiFrame(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    for (auto _ : state) {
        gui.run(frame_input(time += 1.0 / 60), [] {});
        benchmark::ClobberMemory();
    }
}

void BM_CopyServerLists(benchmark::State& state) {
    const ServerLists lists;
    for (auto _ : state) {
        auto releases = lists.releases;
        auto projects = lists.projects;
        benchmark::DoNotOptimize(releases);
        benchmark::DoNotOptimize(projects);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_UnchangedCloudFrame", BM_UnchangedCloudFrame),
                        benchmark::RegisterBenchmark("BM_EmptyGuiFrame", BM_EmptyGuiFrame),
                        benchmark::RegisterBenchmark("BM_CopyServerLists", BM_CopyServerLists)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double us = reporter.time("BM_UnchangedCloudFrame"); us > 0)
        std::printf("%-40s %.3f us a frame (goal: under 1000)\n", "unchanged editor cloud frame", us);
    reporter.print_ratio("BM_UnchangedCloudFrame", "BM_CopyServerLists", "unchanged frame / copy of the lists");
    benchmark::Shutdown();
}
