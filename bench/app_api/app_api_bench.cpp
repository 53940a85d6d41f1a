// Every GUI frame rebuilds the public and remote experience rows from the cloud state's lists
// and compares them with the World's: 500 public releases and 100 projects of 3 versions,
// against a peer that only copies the same two input lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/modui/app_api/experience_lists.h"

namespace {

using engine::world::InstallState;

protocol::ModRelease release(int i) {
    protocol::ModRelease r;
    r.project_id = "project-" + std::to_string(i % 450);  // some mod ids twice
    r.attribution = {"release-" + std::to_string(i), "@team/experience-" + std::to_string(i % 450), "1.0." +
                     std::to_string(i), "hash"};
    r.publisher = {"u" + std::to_string(i), "publisher-" + std::to_string(i)};
    r.changelog = "Changes of release " + std::to_string(i);
    r.published_at = 1700000000 + i;
    r.recommended_by_friends = {"friend-one", "friend-two"};
    if (i % 10 == 0) r.client_version = ">=0.4";
    return r;
}

struct Lists {
    std::vector<protocol::ModRelease> releases;
    std::vector<protocol::Project> projects;
    engine::world::InstallStates states;
    Lists() {
        for (int i = 0; i < 500; ++i) releases.push_back(release(i));
        for (int i = 0; i < 100; ++i) {
            protocol::Project p;
            p.id = "project-" + std::to_string(i);
            p.owner = {"u1", "me"};
            for (int v = 0; v < 3; ++v) p.versions.push_back(release(i * 3 + v));
            p.latest = p.versions.back();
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
