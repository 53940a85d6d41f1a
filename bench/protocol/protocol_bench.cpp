// Reading, validating and hashing a 16 MiB download package, beside CPython's json.loads on
// the same file. The ratio counter is our read speed over Python's (above 1: faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/base64.h"
#include "base/files.h"
#include "protocol/revision.h"

namespace {

const std::string& package_json() {
    static const std::string text = [] {
        protocol::DownloadPackage d;
        d.revision.project_id = "proj";
        d.revision.release.attribution = {"rel", "@ns/big", "1.0.0", std::string(64, 'a')};
        d.package = {.name = "big", .version = "1.0.0", .entry = "mod.rn", .files = {{"mod.rn", base::base64_encode("pub fn init() {}\n")}}};
        // 16 files of just under 1 MiB each: nearly 16 MiB of decoded data in total.
        for (int i = 0; i < 16; ++i)
            d.package.files.push_back({"data/f" + std::to_string(i) + ".bin", base::base64_encode(std::string(1048574, char('a' + i)))});
        return protocol::to_json(d);
    }();
    return text;
}

double python_seconds() {
    static const double seconds = [] {
        const auto path = std::filesystem::temp_directory_path() / "morvic-bench-package.json";
        if (!base::write_file_atomic(path, package_json())) return 0.0;
        const std::string command = "python3 -c \"import json,time;d=open('" + path.string() +
                                    "','rb').read();t=time.perf_counter();[json.loads(d) for _ in range(5)];"
                                    "print((time.perf_counter()-t)/5)\"";
        double result = 0;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &result) != 1) result = 0;
            pclose(pipe);
        }
        std::filesystem::remove(path);
        return result;
    }();
    return seconds;
}

void ReadDownloadPackage(benchmark::State& state) {
    const std::string& text = package_json();
    for (auto _ : state) benchmark::DoNotOptimize(protocol::from_json<protocol::DownloadPackage>(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ReadValidateAndHash(benchmark::State& state) {
    const std::string& text = package_json();
    for (auto _ : state) {
        auto d = protocol::from_json<protocol::DownloadPackage>(text);
        if (!d) state.SkipWithError(d.error().c_str());
        if (auto ok = d->package.validate(); !ok) state.SkipWithError(ok.error().c_str());
        benchmark::DoNotOptimize(d->package.content_hash());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Our read time against Python's for the same document, measured in this process.
void ReadVersusPython(benchmark::State& state) {
    const std::string& text = package_json();
    const double python = python_seconds();
    size_t runs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(protocol::from_json<protocol::DownloadPackage>(text));
        ++runs;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
    state.counters["python_s"] = python;
    state.counters["ratio_vs_python"] = python > 0 ? python / ours : 0;
    state.counters["MB_per_s"] = text.size() / ours / 1e6;
}

}  // namespace

BENCHMARK(ReadDownloadPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadValidateAndHash)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadVersusPython)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
