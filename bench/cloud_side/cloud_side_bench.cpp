// The cloud step of every frame while nothing is due (poll, load_config, sync_saves and
// check_client_update), beside the poll and load_config alone (goal: under 10 us); and the
// main thread's cost of a full save sync of 20 mods with a 64 KiB save each: starting it
// (collecting every value, handing it to the worker) and taking the server's answer, which
// the worker merges (goal: under 8 ms each), beside writing the same 20 save files.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api_server.h"
#include "base/files.h"
#include "cloud/cloud_state.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "fastest_run_reporter.h"
#include "protocol/save_sync.h"
#include "temp_folder.h"

namespace {

constexpr int kMods = 20;
constexpr std::size_t kSaveBytes = 64 * 1024;

std::string mod_name(int i) { return fmt::format("mod{}", i); }

// A save value of about 64 KiB that changes with `round`.
std::string save_value(int mod, int64_t round) {
    std::string value = fmt::format("{}:{}:", mod, round);
    value.resize(kSaveBytes, 'a' + char(mod % 26));
    return value;
}

void write_saves(const std::filesystem::path& saves, int64_t round) {
    for (int i = 0; i < kMods; ++i)
        (void)engine::world::write_save_file(saves, engine::world::mod_save_path(saves, mod_name(i)),
                                             engine::world::save_file_text({{"progress", save_value(i, round)}}));
}

cloud::CloudState signed_in(const std::string& server) {
    cloud::CloudState cloud;
    cloud.server = server;
    cloud.config_loaded = true;  // as after the first frame
    cloud.token = "bench-token";
    cloud.account = protocol::Account{"a1", "ada"};
    return cloud;
}

void BM_IdleCloudFrame(benchmark::State& state) {
    TempFolder saves;
    ApiServer server;
    cloud::CloudState cloud = signed_in(server.url());
    cloud.save_sync_account = "a1";  // the first sync of the run is done
    cloud.client_update_checked_at = cloud.now();
    for (auto _ : state) {
        cloud.poll(saves.path());
        cloud.load_config(saves.path());
        cloud.sync_saves(saves.path(), false);
        cloud.check_client_update();
        benchmark::ClobberMemory();
    }
    if (cloud.save_sync_job || cloud.client_update_job) state.SkipWithError("something was due");
}

void BM_IdlePollAndLoadConfig(benchmark::State& state) {
    TempFolder saves;
    cloud::CloudState cloud;
    cloud.config_loaded = true;
    for (auto _ : state) {
        cloud.poll(saves.path());
        cloud.load_config(saves.path());
        benchmark::ClobberMemory();
    }
}

void BM_StartFullSaveSync(benchmark::State& state) {
    TempFolder saves;
    ApiServer server;
    server.reply({200, {}, R"({"entries":[]})"});
    write_saves(saves.path(), 0);
    cloud::CloudState cloud = signed_in(server.url());
    for (auto _ : state) {
        state.PauseTiming();
        // Every value new again, as on a device that never synced.
        std::filesystem::remove(saves / "cloud_saves.json");
        cloud.save_sync_account.reset();
        cloud.save_sync_job.reset();
        state.ResumeTiming();
        cloud.sync_saves(saves.path(), false);
        if (!cloud.save_sync_job) return state.SkipWithError("no sync started");
    }
    cloud.save_sync_job.reset();
}

// The server's answer of a sync that brings a newer value of every mod's save.
std::string answer_text(int64_t round) {
    std::vector<protocol::SaveEntry> entries;
    for (int i = 0; i < kMods; ++i) entries.push_back({mod_name(i), "progress", save_value(i, round), round});
    return protocol::to_json(protocol::SyncSavesResponse{std::move(entries)});
}

// The main thread's share of a merge: its frames' sync_saves calls from the POST until the
// answer is taken, each timed on its own, while the worker writes the files between them.
void BM_MergeSaveSyncAnswer(benchmark::State& state) {
    TempFolder saves;
    ApiServer server;
    write_saves(saves.path(), 0);
    cloud::CloudState cloud = signed_in(server.url());
    int64_t round = 0;
    for (auto _ : state) {
        server.reply_next({200, {}, answer_text(++round)});
        cloud.save_sync_account.reset();
        cloud.sync_saves(saves.path(), false);
        if (!cloud.save_sync_job) return state.SkipWithError("no sync started");
        std::chrono::duration<double> main_thread{0};
        while (cloud.save_sync_job) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto start = std::chrono::steady_clock::now();
            cloud.sync_saves(saves.path(), false);
            main_thread += std::chrono::steady_clock::now() - start;
        }
        state.SetIterationTime(main_thread.count());
    }
    const auto pairs = engine::world::read_save_file(saves.path(), engine::world::mod_save_path(saves.path(), mod_name(0)));
    if (pairs.empty() || pairs[0].second != save_value(0, round)) state.SkipWithError("the answer was not merged");
}

// The worker's share: the same answer merged into the save files and the index.
void BM_WorkerMergeOfTheAnswer(benchmark::State& state) {
    TempFolder saves;
    write_saves(saves.path(), 0);
    int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        std::vector<protocol::SaveEntry> entries;
        for (int i = 0; i < kMods; ++i) entries.push_back({mod_name(i), "progress", save_value(i, round), round});
        state.ResumeTiming();
        engine::world::apply_cloud_saves(saves.path(), entries);
    }
}

// The peer of both: the 20 save files written once.
void BM_WriteTwentySaves(benchmark::State& state) {
    TempFolder saves;
    int64_t round = 0;
    for (auto _ : state) write_saves(saves.path(), ++round);
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_IdleCloudFrame", BM_IdleCloudFrame),
                        benchmark::RegisterBenchmark("BM_IdlePollAndLoadConfig", BM_IdlePollAndLoadConfig),
                        benchmark::RegisterBenchmark("BM_StartFullSaveSync", BM_StartFullSaveSync),
                        benchmark::RegisterBenchmark("BM_WorkerMergeOfTheAnswer", BM_WorkerMergeOfTheAnswer),
                        benchmark::RegisterBenchmark("BM_WriteTwentySaves", BM_WriteTwentySaves)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    // A fixed count: each round waits for a real POST and merge that the timing leaves out.
    benchmark::RegisterBenchmark("BM_MergeSaveSyncAnswer", BM_MergeSaveSyncAnswer)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->Iterations(20)
        ->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double us = reporter.time("BM_IdleCloudFrame"); us > 0)
        std::printf("%-40s %.3f us a frame (goal: under 10)\n", "idle cloud frame step", us);
    reporter.print_ratio("BM_IdleCloudFrame", "BM_IdlePollAndLoadConfig", "idle frame / poll + load_config");
    if (const double us = reporter.time("BM_StartFullSaveSync"); us > 0)
        std::printf("%-40s %.3f ms (goal: under 8)\n", "start a full sync, 20 x 64 KiB", us / 1000);
    reporter.print_ratio("BM_StartFullSaveSync", "BM_WriteTwentySaves", "start full sync / write 20 saves");
    if (const double us = reporter.time("BM_MergeSaveSyncAnswer"); us > 0)
        std::printf("%-40s %.3f ms (goal: under 8)\n", "merge a sync answer, 20 x 64 KiB", us / 1000);
    if (const double us = reporter.time("BM_WorkerMergeOfTheAnswer"); us > 0)
        std::printf("%-40s %.3f ms\n", "the worker's merge of that answer", us / 1000);
    reporter.print_ratio("BM_WorkerMergeOfTheAnswer", "BM_WriteTwentySaves", "worker's merge / write 20 saves");
    benchmark::Shutdown();
}
