// The cloud state as the editor drives it: the idle poll and configuration load of every
// frame (goal: under 2 us together); applying a refresh of 3,000 releases and 200 projects
// beside copying the same lists, since the lists must be moved in, not copied (goal: under
// 0.2 ms); and a whole refresh over HTTPS, ten fresh TLS connections (reported in ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "api_server.h"
#include "cloud/cloud_state.h"
#include "cloud/session_jobs.h"
#include "fastest_run_reporter.h"
#include "http/perform.h"
#include "test_certificate.h"

namespace {

// Registers four benchmarks by hand, runs them through a reporter that main then asks for the
// times, and prints those next to their goals. The apply and copy benchmarks start from the same
// generated lists, so their ratio compares moving with copying on equal data. The HTTPS benchmark
// talks to a server it starts itself and feeds with canned answers. Refilling lists or answers
// between iterations happens with the timer paused.
const std::filesystem::path kSaves = std::filesystem::temp_directory_path() / "morvic-cloud-state-bench";

cloud::RefreshLists large_refresh() {
    cloud::RefreshLists lists;
    for (int i = 0; i < 3000; ++i) {
        protocol::ModRelease release;
        release.project_id = fmt::format("project-{}", i);
        // The 64-character string is too long for the inline buffer of the common standard
        // libraries, so copying a release has to allocate, while moving the whole vector leaves
        // the releases untouched.
        release.attribution = {fmt::format("release-{}", i), fmt::format("@studio/mod-{}", i), "1.2.3",
                               std::string(64, 'a')};
        release.publisher = {fmt::format("account-{}", i), fmt::format("publisher{}", i)};
        lists.mods.push_back(std::move(release));
    }
    for (int i = 0; i < 200; ++i) {
        protocol::Project project;
        project.id = fmt::format("project-{}", i);
        project.name = fmt::format("Project {}", i);
        // Each project gets three copies of the release with its own number, so project-7 holds
        // release-7 three times; this needs at least as many releases as projects.
        project.versions.resize(3, lists.mods[std::size_t(i)]);
        lists.projects.push_back(std::move(project));
    }
    lists.namespaces = {"studio", "ada"};
    return lists;
}

void BM_IdlePollAndLoadConfig(benchmark::State& state) {
    cloud::CloudState cloud;
    cloud.config_loaded = true;  // as after the first frame
    for (auto _ : state) {
        cloud.poll(kSaves);
        cloud.load_config(kSaves);
        benchmark::ClobberMemory();
    }
}

void BM_ApplyLargeRefresh(benchmark::State& state) {
    cloud::CloudState cloud;
    cloud::RefreshLists lists = large_refresh();
    for (auto _ : state) {
        // The lists are handed over here and taken back below with the timer paused, so each
        // iteration applies full lists without timing their construction.
        cloud.apply_event(kSaves, cloud::CloudEvent::Refreshed{std::move(lists)}, true);
        state.PauseTiming();
        lists.mods = std::move(cloud.mods);
        lists.projects = std::move(cloud.projects);
        state.ResumeTiming();
    }
    // Fails the run if the lists did not come back whole, since applying empty lists would look
    // fast.
    if (lists.mods.size() != 3000 || lists.projects.size() != 200) state.SkipWithError("the lists went missing");
}

// The peer: what a copy of the two large lists would cost instead.
void BM_CopyLargeRefresh(benchmark::State& state) {
    const cloud::RefreshLists lists = large_refresh();
    for (auto _ : state) {
        // The copy is also destroyed inside the loop, so the time includes freeing it.
        cloud::RefreshLists copy = lists;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_FullRefreshOverHttps(benchmark::State& state) {
    const TestCertificate certificate("IP:127.0.0.1");
    ApiServer server(certificate.server());
    // The client has to trust the test certificate before the first request, or the TLS handshake
    // would fail.
    http::trust_only_ca_for_tests(certificate.pem());
    const cloud::api::CloudClient client{server.url(), "bench-token"};
    // Replies are queued by position, not by path, so these ten bodies have to stand in the order
    // in which the refresh asks for them.
    const char* answers[] = {R"({"status":"ok","protocol_version":24})", "[]", "[]", "[]",
                             R"({"limited":false,"online":true,"can_release":true,"terms":{"current":"t1"}})", "[]",
                             R"({"friends":[],"waiting_on_me":[],"waiting_on_others":[],"children":[]})", "[]", "[]", "[]"};
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* body : answers) server.reply_next({200, {}, body});
        state.ResumeTiming();
        cloud::CloudEvent event = cloud::refresh(client, {});
        if (!std::holds_alternative<cloud::CloudEvent::Refreshed>(event.value)) return state.SkipWithError("the refresh failed");
    }
    http::trust_only_ca_for_tests("");
}

}  // namespace

int main(int argc, char** argv) {
    // Wall-clock time is used because a refresh spends part of its time waiting on the connection,
    // which CPU time would miss.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_IdlePollAndLoadConfig", BM_IdlePollAndLoadConfig),
                        benchmark::RegisterBenchmark("BM_ApplyLargeRefresh", BM_ApplyLargeRefresh),
                        benchmark::RegisterBenchmark("BM_CopyLargeRefresh", BM_CopyLargeRefresh),
                        benchmark::RegisterBenchmark("BM_FullRefreshOverHttps", BM_FullRefreshOverHttps)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double us = reporter.time("BM_IdlePollAndLoadConfig"); us > 0)
        std::printf("%-40s %.3f us a frame (goal: under 2)\n", "idle poll + load_config", us);
    if (const double us = reporter.time("BM_ApplyLargeRefresh"); us > 0)
        std::printf("%-40s %.3f us (goal: under 200)\n", "apply Refreshed, 3,000 + 200", us);
    reporter.print_ratio("BM_ApplyLargeRefresh", "BM_CopyLargeRefresh", "apply / copy of the same lists");
    // The time arrives in the registered unit, microseconds, so 25,000 is printed as 25.0 ms.
    if (const double us = reporter.time("BM_FullRefreshOverHttps"); us > 0)
        std::printf("%-40s %.1f ms\n", "full refresh over HTTPS", us / 1000);
    benchmark::Shutdown();
}
