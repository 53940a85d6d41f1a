// Reading 16 and 24 MiB download packages; reading, validating and hashing the 16 MiB one, beside CPython's json.loads on
// the same file. The ratio counter is our read speed over Python's (above 1: faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "base/base64.h"
#include "base/files.h"
#include "protocol/revision.h"

namespace {

// A download answer whose files hold just under `mib` MiB of decoded data, one file per MiB.
const std::string& package_json(int mib = 16) {
    static std::map<int, std::string> texts;
    auto [at, fresh] = texts.try_emplace(mib);
    if (!fresh) return at->second;
    protocol::DownloadPackage d;
    d.revision.project_id = "proj";
    d.revision.release.attribution = {"rel", "@ns/big", "1.0.0", std::string(64, 'a')};
    d.package = {.name = "big", .version = "1.0.0", .entry = "mod.rn", .files = {{"mod.rn", base::base64_encode("pub fn init() {}\n")}}};
    for (int i = 0; i < mib; ++i)
        d.package.files.push_back({"data/f" + std::to_string(i) + ".bin", base::base64_encode(std::string(1048574, char('a' + i)))});
    at->second = protocol::to_json(d);
    return at->second;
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

// The argument is the package's size in MiB: 16 is the reference figure, 24 the larger answer.
void ReadDownloadPackage(benchmark::State& state) {
    const std::string& text = package_json(static_cast<int>(state.range(0)));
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

BENCHMARK(ReadDownloadPackage)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadValidateAndHash)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadVersusPython)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
