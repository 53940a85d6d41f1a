// `morvic submit --all --dry-run` of a CI job whose 40 mods of 1 MiB each (a script, two text
// files of 256 KiB and an asset of 512 KiB) are all up to date: the whole process, from the
// sign-in to the summary, against the loopback API server that answers the projects and each
// latest revision's file list. Every mod is built into its package and compared, so the time
// is the package builds, their hashes and one file-list request per mod. Goal: under 50 ms
// per mod.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "api_server.h"
#include "child_process.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/upload_package.h"
#include "noise_bytes.h"
#include "protocol/json.h"
#include "protocol/project.h"
#include "temp_folder.h"

namespace {

constexpr int kMods = 40;

std::string text_of(size_t size, int seed) {
    std::string text;
    while (text.size() < size) text += fmt::format("level {} row {}: ....##....\n", seed, text.size());
    text.resize(size);
    return text;
}

// The mods folder and a server whose projects hold exactly what each folder builds to.
struct UnchangedMods {
    TempFolder home;
    ApiServer api;

    UnchangedMods() {
        std::vector<protocol::Project> projects;
        for (int i = 0; i < kMods; ++i) {
            const std::string name = fmt::format("mod{:02}", i);
            const std::string folder = "mods/" + name;
            home.write(folder + "/mod.rn", fmt::format("fn main() {{ println!(\"{}\"); }}\n", name));
            home.write(folder + "/levels/a.txt", text_of(256 * 1024, i));
            home.write(folder + "/levels/b.txt", text_of(256 * 1024, i + 1000));
            home.write(folder + "/assets/music.bin", noise(512 * 1024, i));
            const cloud::publish::LocalMod mod{.name = name, .folder = home / folder, .entry = home / folder / "mod.rn",
                                               .is_folder = true};
            const protocol::DraftPackage package = cloud::publish::build_upload_package(mod, name, "1.0.0", {}).value();

            protocol::ModRelease latest;
            latest.attribution = {fmt::format("r{}", i), name, "1.0.0", package.content_hash().value()};
            protocol::Project project;
            project.id = fmt::format("p{}", i);
            project.name = name;
            project.role = protocol::ProjectRole::Owner;
            project.latest = latest;
            project.versions = {latest};
            projects.push_back(project);
            api.route("GET", fmt::format("/api/v1/projects/p{}/revisions/r{}/files", i, i),
                      {{200, {}, protocol::to_json(cloud::publish::local_file_list(package))}});
        }
        api.route("GET", "/api/v1/projects", {{200, {}, protocol::to_json(projects)}});
        api.route("GET", "/api/v1/namespaces", {{200, {}, "[]"}});
    }

    ChildResult submit_all() const {
        ChildProcess run({MORVIC_EXECUTABLE, "submit", "--all", "--dry-run"},
                         {{"MORVIC_TOKEN", "bench"}, {"MORVIC_SERVER_URL", api.url()},
                          {"MORVIC_DATA_DIR", (home / "data").string()}, {"HOME", (home / "home").string()},
                          {"XDG_DATA_HOME", (home / "xdg").string()}},
                         home.path().string(), {}, true);
        return run.wait(std::chrono::seconds(120));
    }
};

void BM_SubmitAllDryRunUnchanged(benchmark::State& state) {
    UnchangedMods mods;
    const std::string summary = fmt::format("0 would submit, {} skipped, 0 failed\n", kMods);
    std::chrono::duration<double, std::milli> total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ChildResult result = mods.submit_all();
        total += std::chrono::steady_clock::now() - start;
        if (result.status != 0 || !result.out.ends_with(summary))
            return state.SkipWithError(("not every mod was up to date: " + result.out + result.err).c_str());
    }
    state.counters["ms_per_mod"] = total.count() / (double(state.iterations()) * kMods);
}

BENCHMARK(BM_SubmitAllDryRunUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
