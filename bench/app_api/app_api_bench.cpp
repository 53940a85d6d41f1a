// Every GUI frame rebuilds the public and remote experience rows from the cloud state's lists
// and compares them with the World's: 500 public releases and 100 projects of 3 versions,
// against a peer that only copies the same two input lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server_lists.h"
#include "modui/app_api/experience_lists.h"

namespace {

using engine::world::InstallState;

struct Lists {
    std::vector<protocol::ModRelease> releases;
    std::vector<protocol::Project> projects;
    engine::world::InstallStates states;
    Lists() {
        for (int i = 0; i < 500; ++i) releases.push_back(sample_release(i, 450));
        for (int i = 0; i < 100; ++i) {
            protocol::Project p = sample_project(i, 450);
            states[p.id] = InstallState::Current;
            projects.push_back(std::move(p));
        }
    }
};

void BM_RebuildExperienceRows(benchmark::State& state) {
    const Lists lists;
    const auto current = *modui::app_api::rebuilt_experience_lists(lists.releases, lists.projects, lists.states, {}, {});
    for (auto _ : state) {
        auto rebuilt = modui::app_api::rebuilt_experience_lists(lists.releases, lists.projects, lists.states,
                                                                current.public_rows, current.remote_rows);
        if (rebuilt) state.SkipWithError("unchanged lists counted as changed");
        benchmark::DoNotOptimize(rebuilt);
    }
}
BENCHMARK(BM_RebuildExperienceRows)->Unit(benchmark::kMicrosecond);

void BM_CopyInputLists(benchmark::State& state) {
    const Lists lists;
    for (auto _ : state) {
        auto releases = lists.releases;
        auto projects = lists.projects;
        benchmark::DoNotOptimize(releases);
        benchmark::DoNotOptimize(projects);
    }
}
BENCHMARK(BM_CopyInputLists)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
