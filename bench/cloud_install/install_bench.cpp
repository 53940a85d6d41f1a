// `cloud::install::install_package` of a mod with four assets of 50 MiB, fetched from a
// loopback storage server, verified by SHA-256 and written into a fresh mods folder, beside
// the same HTTP layer (`http::perform`) downloading the four into memory and hashing them with
// `base::Sha256` (goal: within 1.3x); and the update of that install to a revision whose only
// change is its script, which copies every asset from the old copy instead (reported).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "cloud/install/install_package.h"
#include "cloud/publish/upload_package.h"
#include "fastest_run_reporter.h"
#include "noise_bytes.h"
#include "http/perform.h"
#include "loopback_server.h"
#include "temp_folder.h"

namespace {

constexpr size_t kAssets = 4;
constexpr size_t kAssetBytes = 50u << 20;

// The storage server with the four assets, and two releases of "@bench/kart" that differ in
// their script alone, made once.
struct Storage {
    LoopbackServer server;
    std::map<std::string, std::string> assets;  // request path -> bytes
    protocol::DownloadPackage first, second;

    Storage() {
        TempFolder source;
        source.write("@bench/kart/mod.rn", "fn main() {}");
        for (size_t i = 0; i < kAssets; ++i) {
            const std::string path = fmt::format("assets/track{}.bin", i);
            assets["/" + path] = noise(kAssetBytes, i + 1);
            source.write("@bench/kart/" + path, assets["/" + path]);
        }
        server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const auto found = assets.find(request.path);
            if (found == assets.end()) {
                response.status = 404;
                return;
            }
            response.set_content(found->second, "application/octet-stream");
        });
        server.start();
        first = release(source, "1.0.0", "aaaaaaaa-1111-4111-8111-111111111111");
        source.write("@bench/kart/mod.rn", "fn main() { 2 }");
        second = release(source, "1.0.1", "bbbbbbbb-2222-4222-8222-222222222222");
    }

    protocol::DownloadPackage release(const TempFolder& source, std::string version, std::string release_id) const {
        const cloud::publish::LocalMod mod{.name = "@bench/kart", .folder = source / "@bench/kart",
                                           .entry = source / "@bench/kart/mod.rn", .is_folder = true};
        protocol::DownloadPackage download;
        download.package = cloud::publish::build_upload_package(mod, "kart", version, {}).value();
        for (protocol::PackageAsset& asset : download.package.assets)
            asset.url = fmt::format("{}/{}", server.url(), asset.path);
        download.revision.project_id = "proj";
        download.revision.release.attribution = {std::move(release_id), "@bench/kart", std::move(version),
                                                 download.package.content_hash().value()};
        return download;
    }
};

Storage& storage() {
    static Storage made;
    return made;
}

void BM_InstallFourAssets(benchmark::State& state) {
    Storage& s = storage();
    // Each run installs into a mods folder of its own; they are removed after the timed loop.
    std::vector<TempFolder> mods(state.max_iterations);
    size_t run = 0;
    for (auto _ : state) {
        auto installed = cloud::install::install_package(mods[run++].path(), "https://cloud.example", s.first,
                                                         std::nullopt, false, {});
        if (!installed) return state.SkipWithError(installed.error().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kAssets * kAssetBytes));
}

void BM_DownloadAndHashPeer(benchmark::State& state) {
    Storage& s = storage();
    for (auto _ : state) {
        for (const protocol::PackageAsset& asset : s.first.package.assets) {
            http::Request request;
            request.url = asset.url;
            request.body_cap = [](long) { return (64u << 20) + 1; };
            auto response = http::perform(request);
            if (!response || response->status != 200) return state.SkipWithError("download failed");
            base::Sha256 digest;
            digest.update(response->body);
            if (digest.finish_hex() != asset.sha256) return state.SkipWithError("checksums differ");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kAssets * kAssetBytes));
}

// Each run moves the install to the other revision, so every update has a copy to reuse.
void BM_UpdateReusingEveryAsset(benchmark::State& state) {
    Storage& s = storage();
    TempFolder mods;
    const auto installed = cloud::install::install_package(mods.path(), "https://cloud.example", s.first, std::nullopt,
                                                           false, {});
    if (!installed) return state.SkipWithError(installed.error().c_str());
    const std::filesystem::path target = mods / "@bench/kart";
    bool to_second = true;
    for (auto _ : state) {
        auto updated = cloud::install::install_package(mods.path(), "https://cloud.example",
                                                       to_second ? s.second : s.first, target, false, {});
        if (!updated) return state.SkipWithError(updated.error().c_str());
        to_second = !to_second;
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_InstallFourAssets", BM_InstallFourAssets),
                        benchmark::RegisterBenchmark("BM_DownloadAndHashPeer", BM_DownloadAndHashPeer),
                        benchmark::RegisterBenchmark("BM_UpdateReusingEveryAsset", BM_UpdateReusingEveryAsset)})
        bench->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_InstallFourAssets", "BM_DownloadAndHashPeer", "install 200 MiB / download + SHA-256 (goal: 1.3)");
    reporter.print_ratio("BM_UpdateReusingEveryAsset", "BM_InstallFourAssets", "update reusing every asset / install");
    benchmark::Shutdown();
}
