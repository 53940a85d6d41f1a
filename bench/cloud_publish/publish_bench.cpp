// The publishing side's two heavy steps, each beside a peer in the same run:
// - `cloud::publish::build_upload_package` and one `content_hash` of a mod at the limits (500 entries,
//   50 MiB: 460 scripts and files of 12 MiB in nested folders, 40 assets of 38 MiB), warm
//   cache, beside `tar -cf - <mod> | sha256sum` of the same tree (goal: within 1.5x); and
//   `cloud::publish::local_package_hash` of the same folder when only its fourth hash matches. The
//   assets are touched before every run, as the asset digests are remembered per file
//   version; the build of the untouched folder, the repeated upload, is reported beside;
// - `cloud::publish::split_kept_files` of 512 files and 16 MiB against a base list that holds them all,
//   beside SHA-256 over the decoded bytes alone (goal: within 1.5x).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/sha256.h"
#include "cloud/publish/file_changes.h"
#include "cloud/publish/upload_package.h"
#include "fastest_run_reporter.h"
#include "noise_bytes.h"
#include "temp_folder.h"

namespace {

constexpr size_t script_count = 460;
constexpr size_t script_bytes = 12 * 1024 * 1024 / script_count;
constexpr size_t asset_count = 40;
constexpr size_t asset_bytes = 38 * 1024 * 1024 / asset_count;

// Script-like text: lines of code of varying numbers.
std::string script_text(size_t size, size_t seed) {
    std::string text;
    while (text.size() < size) text += fmt::format("let value_{} = {} * {};\n", seed, text.size(), seed + 7);
    text.resize(size);
    return text;
}

// The mod folder "@bench/kart" in a mods folder of its own, made once.
struct LimitMod {
    TempFolder mods;
    cloud::publish::LocalMod mod;
    std::vector<std::filesystem::path> assets;
    LimitMod() {
        const std::string base = "@bench/kart/";
        mods.write(base + "mod.rn", "fn main() {}\n");
        for (size_t i = 1; i < script_count; ++i) {
            const std::string folder = fmt::format("{}part{}/level{}/", base, i % 8, i % 5);
            const bool script = i % 4 != 0;
            mods.write(fmt::format("{}file{}.{}", folder, i, script ? "rn" : "txt"), script_text(script_bytes, i));
        }
        for (size_t i = 0; i < asset_count; ++i) {
            const std::string asset = fmt::format("{}assets/set{}/asset{}.bin", base, i % 4, i);
            mods.write(asset, noise(asset_bytes, i));
            assets.push_back(mods / asset);
        }
        mod = {.name = "@bench/kart", .folder = mods / "@bench/kart", .entry = mods / "@bench/kart/mod.rn",
               .is_folder = true};
    }

    // Gives every asset a modification time it has not had before, so none of their digests
    // is remembered and the next build hashes all 38 MiB again, as tar and sha256sum do. A
    // second apart, so that no clock or file system is too coarse to tell two touches apart.
    void touch_assets() const {
        static std::filesystem::file_time_type time = std::filesystem::file_time_type::clock::now();
        time += std::chrono::seconds(1);
        for (const std::filesystem::path& asset : assets) std::filesystem::last_write_time(asset, time);
    }
};

const LimitMod& limit_mod() {
    static const LimitMod made;
    return made;
}

// `touched`: whether the assets are hashed again, or found among the remembered digests.
void build_and_hash_package(benchmark::State& state, bool touched) {
    const LimitMod& mod = limit_mod();
    for (auto _ : state) {
        if (touched) {
            state.PauseTiming();
            mod.touch_assets();
            state.ResumeTiming();
        }
        auto package = cloud::publish::build_upload_package(mod.mod, "kart", "1.0.0", {});
        if (!package) return state.SkipWithError(package.error().c_str());
        auto hash = package->content_hash();
        if (!hash) return state.SkipWithError(hash.error().c_str());
        benchmark::DoNotOptimize(hash);
    }
}

void BM_BuildAndHashPackage(benchmark::State& state) { build_and_hash_package(state, true); }
void BM_BuildAndHashUnchangedPackage(benchmark::State& state) { build_and_hash_package(state, false); }

void BM_TarSha256sum(benchmark::State& state) {
    const LimitMod& mod = limit_mod();
    const std::string command = fmt::format("tar -cf - -C '{}' kart | sha256sum", (mod.mods / "@bench").string());
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return state.SkipWithError("popen failed");
        char digest[128] = {};
        const size_t got = std::fread(digest, 1, sizeof digest - 1, pipe);
        if (pclose(pipe) != 0 || got < 64) return state.SkipWithError("tar | sha256sum failed");
        benchmark::DoNotOptimize(digest);
    }
}

// The link's hash is that of the package without its namespace and client requirement, so
// the first three hashes are computed in vain.
void BM_LocalPackageHashFourth(benchmark::State& state) {
    const LimitMod& mod = limit_mod();
    auto package = cloud::publish::build_upload_package(mod.mod, "kart", "1.0.0", {});
    if (!package) return state.SkipWithError(package.error().c_str());
    package->namespace_.reset();
    package->client_version.reset();
    const protocol::Installed link{.entry = "mod.rn", .hash = package->content_hash().value(), .name = "kart",
                                   .version = "1.0.0"};
    for (auto _ : state) {
        state.PauseTiming();
        mod.touch_assets();
        state.ResumeTiming();
        if (!cloud::publish::local_package_hash(mod.mod.folder, "bench", link)) return state.SkipWithError("no hash matched");
    }
}

// 512 files of 32 KiB, and a base revision that holds every one unchanged.
struct SplitInput {
    std::vector<protocol::PackageFile> files;
    std::vector<std::string> decoded;
    std::vector<protocol::RevisionFile> server;
    SplitInput() {
        for (size_t i = 0; i < 512; ++i) {
            decoded.push_back(noise(32 * 1024, i + 1000));
            const std::string path = fmt::format("part{}/file{}.txt", i % 16, i);
            files.push_back({path, base::base64_encode(decoded.back())});
            server.push_back({path, base::sha256_hex(decoded.back()), decoded.back().size()});
        }
    }
};

const SplitInput& split_input() {
    static const SplitInput made;
    return made;
}

void BM_SplitKeptFiles(benchmark::State& state) {
    const SplitInput& input = split_input();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<protocol::PackageFile> files = input.files;  // the split takes its files over
        state.ResumeTiming();
        const cloud::publish::FileSplit split = cloud::publish::split_kept_files(std::move(files), input.server);
        if (split.kept.size() != input.files.size()) return state.SkipWithError("a held file was sent");
        benchmark::DoNotOptimize(split);
    }
}

void BM_Sha256OfDecodedBytes(benchmark::State& state) {
    const SplitInput& input = split_input();
    for (auto _ : state)
        for (const std::string& bytes : input.decoded) benchmark::DoNotOptimize(base::sha256_hex(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_BuildAndHashPackage", BM_BuildAndHashPackage),
                        benchmark::RegisterBenchmark("BM_BuildAndHashUnchangedPackage",
                                                     BM_BuildAndHashUnchangedPackage),
                        benchmark::RegisterBenchmark("BM_TarSha256sum", BM_TarSha256sum),
                        benchmark::RegisterBenchmark("BM_LocalPackageHashFourth", BM_LocalPackageHashFourth),
                        benchmark::RegisterBenchmark("BM_SplitKeptFiles", BM_SplitKeptFiles),
                        benchmark::RegisterBenchmark("BM_Sha256OfDecodedBytes", BM_Sha256OfDecodedBytes)})
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_BuildAndHashPackage", "BM_TarSha256sum", "build + content_hash / tar | sha256sum (goal: 1.5)");
    reporter.print_ratio("BM_BuildAndHashUnchangedPackage", "BM_TarSha256sum",
                         "same, assets' digests remembered / tar | sha256sum");
    reporter.print_ratio("BM_LocalPackageHashFourth", "BM_BuildAndHashPackage", "local_package_hash, 4th hash / build + hash");
    reporter.print_ratio("BM_SplitKeptFiles", "BM_Sha256OfDecodedBytes", "files/kept split / SHA-256 alone (goal: 1.5)");
    benchmark::Shutdown();
}
