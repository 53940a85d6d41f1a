// The sync-status scan as the editor runs it inside a frame: 300 local mods, 100 of them
// linked to their projects (20 of those with 5 MiB of assets), 100 projects and 500 public
// releases. The first scan builds and hashes the linked mods' packages; a rescan with nothing
// changed, and one after one file changed in a mod with 5 MiB of assets, must stay under 16 ms. The peer is a walk that only
// lstats every file of the same folder, the least any scan that notices edits must do.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "cloud/cloud_state.h"
#include "cloud/publish/upload_package.h"
#include "cloud/sync/sync_scan.h"
#include "fastest_run_reporter.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Times the sync-status scan over one generated mods folder, beside a bare lstat walk of it. The
// first call of fixture() writes the folder and fills the matching cloud state, and all four
// benchmarks then share both, so what one leaves on disk is what the next one scans. After
// scanning, the scan benchmarks look at cloud.sync_statuses and report an error if the expected
// status is missing, so a fast but wrong scan does not pass as a result. main registers the four,
// keeps the fastest of three repetitions and prints them beside the goal.
constexpr const char* kServer = "https://sync.bench.example";

// For each linked mod three things must agree: the files on disk, the hash in its link file and
// the hash of its project's latest release. A change to the files written here has to come before
// the hash is taken, or the mod no longer counts as up to date.
struct Fixture {
    TempFolder mods;
    cloud::CloudState cloud;
    fs::path edited_file;

    Fixture() {
        cloud.server = kServer;
        cloud.account = protocol::Account{"a1", "ada"};
        cloud.namespaces = {"ada"};
        for (int i = 0; i < 300; ++i) {
            const std::string name = fmt::format("mod{:03}", i);
            const fs::path folder = mods / name;
            mods.write(name + "/mod.rn", fmt::format("fn main() {{ {} }}", i));
            mods.write(name + "/morvic.json", R"({"version":"1.0.0"})");
            // Mods 100 to 299 end here with two files, without a link file or a project.
            if (i >= 100) continue;
            // 5 << 20 is 5,242,880 bytes. The letter differs for each of the 20 mods (mod007 is
            // filled with 'h'), so no two music files are equal.
            if (i < 20) mods.write(name + "/assets/music.ogg", std::string(5 << 20, char('a' + i % 26)));
            mods.write(name + "/levels/one.rn", "fn level() {}");
            const std::string project_id = fmt::format("p{}", i);
            protocol::Installed link{.entry = "mod.rn", .project = project_id, .revision = "r1", .name = name,
                                     .version = "1.0.0", .server = kServer, .publisher = "a1"};
            const cloud::publish::LocalMod mod{"@ada/" + name, folder, folder / "mod.rn", true};
            // The package is built once all of the mod's own files exist and before the link file
            // is written. The same hash goes into the release below, with the same revision "r1".
            link.hash = cloud::publish::build_upload_package(mod, name, "1.0.0", {}).value().content_hash().value();
            (void)protocol::write_link_file(folder / protocol::link_file_name, link);

            protocol::Project project{.id = project_id, .name = name, .owner = {"a1", "ada"},
                                      .role = protocol::ProjectRole::Owner, .latest = protocol::ModRelease{},
                                      .versions = {}};
            project.latest->project_id = project_id;
            project.latest->attribution = {"r1", "@ada/" + name, "1.0.0", link.hash};
            // Copies the latest release, so it must follow the lines that fill in its id and hash.
            project.versions = {*project.latest};
            cloud.projects.push_back(std::move(project));
        }
        // The ids public0 to public499 match none of the linked projects p0 to p99, so these
        // releases add to the lists without changing a mod's project.
        for (int i = 0; i < 500; ++i) {
            protocol::ModRelease release;
            release.project_id = fmt::format("public{}", i);
            release.attribution = {fmt::format("pr{}", i), fmt::format("@studio/game{}", i), "2.0.0", "hash"};
            cloud.mods.push_back(std::move(release));
        }
        // Mod 7 is among the first 20, so the edit falls in a mod that also carries 5 MiB of
        // assets.
        edited_file = mods / "mod007/levels/one.rn";
    }
    // Expects an entry for each of the 300 folders and takes mod042, linked but without music, as
    // the sample of the linked ones. The size is tested first, so an empty result gives false
    // before the lookup.
    bool all_up_to_date() const {
        return cloud.sync_statuses.size() == 300 &&
               cloud.sync_statuses.at("mod042").kind == cloud::SyncStatus::Kind::UpToDate;
    }
};

// Built inside whichever benchmark runs first, before its timed loop, and kept until the program
// exits; repetitions reuse it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// A new modification time on every file, so no memo of an earlier scan or upload answers.
void touch_every_file(const fs::path& folder) {
    // Grows with each call, so two calls within one clock tick still set different times: the
    // first sets now + 1 s, the second now + 2 s.
    static int generation = 0;
    const fs::file_time_type when = fs::file_time_type::clock::now() + std::chrono::seconds(++generation);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) fs::last_write_time(entry.path(), when);
}

void BM_FirstScan(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        touch_every_file(f.mods.path());
        state.ResumeTiming();
        cloud::sync::scan_sync_status(f.cloud, f.mods.path(), {});
    }
    if (!f.all_up_to_date()) state.SkipWithError("the linked mods are not up to date");
}

void BM_Rescan(benchmark::State& state) {
    Fixture& f = fixture();
    // This untimed scan takes in the current files, so the timed ones find nothing changed even
    // when this benchmark runs alone.
    cloud::sync::scan_sync_status(f.cloud, f.mods.path(), {});
    for (auto _ : state) cloud::sync::scan_sync_status(f.cloud, f.mods.path(), {});
    if (!f.all_up_to_date()) state.SkipWithError("the linked mods are not up to date");
}

void BM_RescanAfterOneEdit(benchmark::State& state) {
    Fixture& f = fixture();
    cloud::sync::scan_sync_status(f.cloud, f.mods.path(), {});
    bool edited = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Iterations alternate: the first writes "levex" and expects LocalAhead, the second
        // restores "level" and expects UpToDate. Both texts are 13 bytes long, so the file's size
        // does not give the edit away. A loop that ends on an odd count leaves the edited text,
        // which is why the original is written once more after it.
        edited = !edited;
        (void)base::write_file_direct(f.edited_file, edited ? "fn levex() {}" : "fn level() {}");
        state.ResumeTiming();
        cloud::sync::scan_sync_status(f.cloud, f.mods.path(), {});
        const auto kind = f.cloud.sync_statuses.at("mod007").kind;
        if (kind != (edited ? cloud::SyncStatus::Kind::LocalAhead : cloud::SyncStatus::Kind::UpToDate))
            return state.SkipWithError("the edit was missed");
    }
    (void)base::write_file_direct(f.edited_file, "fn level() {}");
}

void BM_WalkAndStat(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::size_t seen = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(f.mods.path())) {
            struct stat info {};
            // Adds 1 for each entry that lstat can read, folders included; the sum gives the loop
            // a result that must be kept.
            seen += ::lstat(entry.path().c_str(), &info) == 0;
        }
        benchmark::DoNotOptimize(seen);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registering by hand returns the benchmark objects, so one loop can give all four the same
    // unit, clock and repetitions.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_FirstScan", BM_FirstScan),
                        benchmark::RegisterBenchmark("BM_Rescan", BM_Rescan),
                        benchmark::RegisterBenchmark("BM_RescanAfterOneEdit", BM_RescanAfterOneEdit),
                        benchmark::RegisterBenchmark("BM_WalkAndStat", BM_WalkAndStat)})
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter has time 0, and its line is then not printed.
    if (const double ms = reporter.time("BM_FirstScan"); ms > 0) std::printf("%-44s %.1f ms\n", "first scan", ms);
    for (const char* name : {"BM_Rescan", "BM_RescanAfterOneEdit"})
        if (const double ms = reporter.time(name); ms > 0)
            std::printf("%-44s %.2f ms (goal: under 16)\n", name, ms);
    reporter.print_ratio("BM_Rescan", "BM_WalkAndStat", "rescan / lstat walk of the same folder");
    benchmark::Shutdown();
}
