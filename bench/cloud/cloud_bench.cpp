// The request function's own cost against a loopback server: a small JSON GET through
// `cloud::api::api_get` beside a plain libcurl GET of the same answer, each on a fresh connection
// (goal: within 1.2x); a 24 MiB `DownloadPackage` answer read and parsed beside a plain
// libcurl GET of it and `protocol::from_json` on the same bytes (MB/s); and publishing an unchanged shared session,
// which the editor does every frame (goal: under 5 us).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>

#include "api_server.h"
#include "cloud/api/client.h"
#include "cloud/cover.h"
#include "fastest_run_reporter.h"
#include "protocol/account.h"
#include "protocol/revision.h"

namespace {

// The plain GET compares its body with this text byte for byte, while api_get has to parse it into
// an Account.
constexpr const char* kAccount = R"({"id":"0b7c5d1e","username":"ada"})";

// A package of Base64 files just under 24 MiB of JSON, made once.
const std::string& large_package() {
    static const std::string bytes = [] {
        protocol::DownloadPackage package;
        package.package.name = "bench";
        package.package.version = "1.0.0";
        package.package.entry = "mod.rn";
        // Q is a Base64 letter and the length, 1,048,512, is a multiple of 4, so each file is
        // valid Base64 without padding. With the 64 bytes allowed for path and punctuation a file
        // counts as exactly 1 MiB, and the loop adds one only while it still fits under the
        // response limit.
        const std::string data((1u << 20) - 64, 'Q');
        // Each file adds its data, its path and a few bytes of punctuation.
        for (std::size_t size = protocol::to_json(package).size(); size + data.size() + 64 < cloud::api::kMaxResponseBytes;
             size += data.size() + 64)
            package.package.files.push_back({fmt::format("assets/part{}.bin", package.package.files.size()), data});
        return protocol::to_json(package);
    }();
    return bytes;
}

// libcurl may call this many times for one answer, so it appends. Returning anything other than
// the number of bytes it was given would make libcurl fail the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_ApiGetSmall(benchmark::State& state) {
    ApiServer server;
    server.reply({200, {}, kAccount});
    const cloud::api::CloudClient client{server.url(), "bench-token"};
    for (auto _ : state) {
        // Takes the path without the /api/v1 that the peer's URL spells out. The time includes
        // parsing the answer, which the plain GET leaves out.
        const auto account = cloud::api::api_get<protocol::Account>(client, "/auth/me");
        if (!account) return state.SkipWithError(account.error().c_str());
        benchmark::DoNotOptimize(account);
    }
}

// One GET on a fresh handle with libcurl's defaults: the peer of the request function.
bool plain_get(const std::string& url, std::string& body) {
    // The handle is made and cleaned up within each call, so no open connection is left for the
    // next one to reuse.
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals. The value is written 1L because curl_easy_setopt is
    // variadic and reads a long for this option.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Says only that the transfer finished: without CURLOPT_FAILONERROR a 404 answer also gives
    // CURLE_OK, so the callers check the body as well.
    return result == CURLE_OK;
}

void BM_CurlGetSmall(benchmark::State& state) {
    ApiServer server;
    server.reply({200, {}, kAccount});
    const std::string url = server.url() + "/api/v1/auth/me";
    for (auto _ : state) {
        // New for each request because collect appends: a body kept from the last pass would hold
        // the answer twice and fail the comparison.
        std::string body;
        if (!plain_get(url, body) || body != kAccount) return state.SkipWithError("the plain GET failed");
        benchmark::DoNotOptimize(body);
    }
}

void BM_ApiGetPackage24MiB(benchmark::State& state) {
    // Fetched before the loop, so building the package on first use isn't timed.
    const std::string& bytes = large_package();
    ApiServer server;
    server.reply({200, {}, bytes});
    const cloud::api::CloudClient client{server.url(), std::nullopt};
    for (auto _ : state) {
        const auto package = cloud::api::api_get<protocol::DownloadPackage>(client, "/packages/bench");
        if (!package) return state.SkipWithError(package.error().c_str());
        benchmark::DoNotOptimize(package);
    }
    // Multiplied as 64-bit values, since fewer than a hundred iterations of this size already pass
    // 2^31 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_CurlGetPackage24MiB(benchmark::State& state) {
    const std::string& bytes = large_package();
    ApiServer server;
    server.reply({200, {}, bytes});
    for (auto _ : state) {
        std::string body;
        // Only the size is compared, which keeps a scan of the whole body out of the measured
        // time.
        if (!plain_get(server.url() + "/api/v1/packages/bench", body) || body.size() != bytes.size())
            return state.SkipWithError("the plain GET failed");
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ParsePackage24MiB(benchmark::State& state) {
    const std::string& bytes = large_package();
    for (auto _ : state) {
        // Starts from bytes already in memory, so this is the parsing share of
        // BM_ApiGetPackage24MiB without the network. Set beside the plain GET, it shows which part
        // of the api_get time is spent where.
        const auto package = protocol::from_json<protocol::DownloadPackage>(bytes);
        if (!package) return state.SkipWithError(package.error().c_str());
        benchmark::DoNotOptimize(package);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_SetSharedSessionUnchanged(benchmark::State& state) {
    const std::string server = "https://play.example.test";
    const std::optional<std::string> token = "0123456789abcdef0123456789abcdef";
    // This first call may change the session, so it comes before the counter is read. The calls in
    // the loop repeat the same pair and have to leave the counter where it is.
    cloud::set_shared_session(server, token);
    const auto generation = cloud::session_generation();
    for (auto _ : state) cloud::set_shared_session(server, token);
    // Checked once after the loop, so the comparison adds nothing to a call measured in
    // microseconds or less.
    if (cloud::session_generation() != generation) state.SkipWithError("an unchanged pair moved the counter");
}

}  // namespace

int main(int argc, char** argv) {
    // The names are also the keys for the lookups after the run, so a renamed benchmark has to be
    // renamed there too. Real time counts the wait for the server's answer, which CPU time would
    // leave out.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ApiGetSmall", BM_ApiGetSmall),
                        benchmark::RegisterBenchmark("BM_CurlGetSmall", BM_CurlGetSmall),
                        benchmark::RegisterBenchmark("BM_ApiGetPackage24MiB", BM_ApiGetPackage24MiB),
                        benchmark::RegisterBenchmark("BM_CurlGetPackage24MiB", BM_CurlGetPackage24MiB),
                        benchmark::RegisterBenchmark("BM_ParsePackage24MiB", BM_ParsePackage24MiB),
                        benchmark::RegisterBenchmark("BM_SetSharedSessionUnchanged", BM_SetSharedSessionUnchanged)})
        bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply(keep_fastest<3>);
    // Reads the benchmark flags from the command line, such as the filter, so it has to come
    // before the run.
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ApiGetSmall", "BM_CurlGetSmall", "api_get / plain libcurl GET (goal: 1.2)");
    const double megabytes = double(cloud::api::kMaxResponseBytes) / 1e6;
    // The times are in microseconds, so they are divided by 1e6 to give MB a second: 50,000 us is
    // 0.05 s. Times that aren't positive are passed over.
    for (const char* name : {"BM_ApiGetPackage24MiB", "BM_CurlGetPackage24MiB", "BM_ParsePackage24MiB"})
        if (const double us = reporter.time(name); us > 0) std::printf("%-40s %.0f MB/s\n", name, megabytes / (us / 1e6));
    if (const double us = reporter.time("BM_SetSharedSessionUnchanged"); us > 0)
        std::printf("%-40s %.2f us a call (goal: under 5)\n", "set_shared_session, unchanged", us);
    benchmark::Shutdown();
}
