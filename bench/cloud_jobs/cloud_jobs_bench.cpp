// The update finder over 3,000 public releases and 200 account projects, the copy's project
// last in the public list (goal: under 0.1 ms, it runs on the main thread); and "Submit all
// changed" of 20 mods of ten 1 KiB scripts each, one script changed in every mod, against
// the loopback server (seconds, and the bytes sent beside the bytes kept on the server).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "api_server.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/upload_package.h"
#include "cloud/submit_jobs.h"
#include "cloud/update_finder.h"
#include "fastest_run_reporter.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Everything is built before the timed loop, so a run measures the search alone. Project ids run
// from project-0 to project-2999, and the link names the last one, so a scan from the front passes
// 2,999 other releases before it meets the match.
void BM_FindNewerVersion(benchmark::State& state) {
    TempFolder root;
    cloud::CloudState cloud;
    for (int i = 0; i < 3000; ++i) {
        protocol::ModRelease release;
        release.project_id = fmt::format("project-{}", i);
        release.attribution = {fmt::format("release-{}", i), fmt::format("@studio/mod-{}", i), "1.2.3", std::string(64, 'a')};
        release.client_version = ">=0.3.0";
        cloud.mods.push_back(std::move(release));
    }
    // These ids have a prefix of their own, so none of them equals the linked project and the
    // match has to come from the public list. The releases are copied from `cloud.mods`, which
    // must be filled first.
    for (int i = 0; i < 200; ++i) {
        protocol::Project project;
        project.id = fmt::format("account-project-{}", i);
        project.latest = cloud.mods[std::size_t(i)];
        cloud.projects.push_back(std::move(project));
    }
    protocol::Installed link;
    link.project = "project-2999";
    const fs::path copy = root / "mods/@studio/mod-2999";
    fs::create_directories(copy);
    if (!protocol::write_link_file(copy / protocol::link_file_name, link)) return state.SkipWithError("no link file");
    for (auto _ : state) {
        if (!cloud::find_newer_version(cloud, copy)) return state.SkipWithError("nothing found");
        // Emptied after every search so that each run starts from the same state and nothing piles
        // up over the iterations.
        cloud.pending_downloads.clear();
    }
}

constexpr int kMods = 20, kScripts = 10;

// The first line carries the edition, so two editions of a script differ in content but not in
// size: the header is far shorter than 1024 bytes, and the rest is filled with x.
std::string script(int mod, int file, int edition) {
    std::string text = fmt::format("// mod {} file {} edition {}\n", mod, file, edition);
    text.resize(1024, 'x');
    return text;
}

void BM_SubmitAllChanged(benchmark::State& state) {
    TempFolder root;
    const fs::path mods = root / "mods";
    ApiServer api;
    cloud::SubmitAllRequest request{{}, mods, "studio", false};
    std::vector<std::vector<protocol::RevisionFile>> server_files;
    int edition = 0;
    for (int m = 0; m < kMods; ++m) {
        const std::string name = fmt::format("game{}", m);
        for (int f = 0; f < kScripts; ++f)
            root.write(fmt::format("mods/{}/{}.rn", name, f == 0 ? "mod" : std::to_string(f)), script(m, f, edition));
        const cloud::publish::LocalMod mod{.name = name, .folder = mods / name, .entry = mods / name / "mod.rn", .is_folder = true};
        // Taken while every script is at edition 0 and not renewed later. Each timed run is
        // therefore compared with the same base, from which only mod.rn differs.
        server_files.push_back(cloud::publish::local_file_list(cloud::publish::build_upload_package(mod, name, "1.0.0", {}).value()));
        protocol::Project project;
        project.id = fmt::format("p{}", m);
        project.name = name;
        project.role = protocol::ProjectRole::Owner;
        project.latest.emplace();
        project.latest->attribution = {fmt::format("r{}", m), fmt::format("@studio/{}", name), "1.0.0", ""};
        request.mods.push_back(name);
        request.projects.push_back(std::move(project));
    }
    std::size_t sent = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Raised before the writes, so even the first run, at edition 1, differs from the edition
        // 0 list.
        ++edition;
        for (int m = 0; m < kMods; ++m) {
            const std::string name = fmt::format("game{}", m);
            root.write(fmt::format("mods/{}/mod.rn", name), script(m, 0, edition));
            const cloud::publish::LocalMod mod{.name = name, .folder = mods / name, .entry = mods / name / "mod.rn", .is_folder = true};
            protocol::DraftRevision revision;
            // The hash is built from the folder as just rewritten and for version 1.0.1, so this
            // has to come after the write above.
            revision.release.attribution = {fmt::format("r{}-{}", m, edition), fmt::format("@studio/{}", name), "1.0.1",
                                            cloud::publish::build_upload_package(mod, name, "1.0.1", {}).value().content_hash().value()};
            // Two answers for each mod, the file list and then the revision, 40 in a run. They are
            // queued in the order of `request.mods`, which the job has to follow for each answer
            // to reach its own mod.
            api.reply_next({200, {}, protocol::to_json(server_files[std::size_t(m)])});
            api.reply_next({200, {}, protocol::to_json(revision)});
        }
        // The server's request list grows over all runs; this mark lets the sum below count only
        // the bodies of the current one.
        const std::size_t seen = api.requests().size();
        state.ResumeTiming();
        // The job is called directly on this thread, so the timed part spans the whole submission,
        // up to its final event.
        const cloud::CloudEvent event = cloud::job_submit_all(request)(cloud::api::CloudClient{api.url(), "bench-token"});
        state.PauseTiming();
        const auto* done = std::get_if<cloud::CloudEvent::SubmitAllDone>(&event.value);
        // The whole summary is compared, so a run in which even one mod was skipped ends the
        // benchmark with that summary as its error.
        if (!done || done->summary != fmt::format("Submitted {} mod(s) (0 skipped)", kMods))
            return state.SkipWithError(done ? done->summary.c_str() : "no summary");
        const std::vector<SeenRequest> requests = api.requests();
        for (std::size_t i = seen; i < requests.size(); ++i) sent += requests[i].body.size();
        // Calculated, not measured: 20 mods with 9 unchanged scripts of 1024 bytes give 184,320
        // bytes a run.
        kept += std::size_t(kMods) * (kScripts - 1) * 1024;
        state.ResumeTiming();
    }
    state.counters["bytes_sent"] = benchmark::Counter(double(sent), benchmark::Counter::kAvgIterations);
    state.counters["bytes_kept"] = benchmark::Counter(double(kept), benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_FindNewerVersion", BM_FindNewerVersion)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Apply(keep_fastest<3>);
    benchmark::RegisterBenchmark("BM_SubmitAllChanged", BM_SubmitAllChanged)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3)
        ->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reported times are in the units registered above, so this one prints as it is, while the
    // milliseconds below are divided by 1000 to give seconds. A benchmark without a positive time
    // gets no line.
    if (const double us = reporter.time("BM_FindNewerVersion"); us > 0)
        std::printf("%-40s %.3f us (goal: under 100)\n", "find_newer_version, 3,000 + 200", us);
    if (const double ms = reporter.time("BM_SubmitAllChanged"); ms > 0)
        std::printf("%-40s %.3f s\n", "submit all, 20 changed mods", ms / 1000);
    benchmark::Shutdown();
}
