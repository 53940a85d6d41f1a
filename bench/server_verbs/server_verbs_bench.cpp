// `morvic publish-client` of a 2 GiB sparse build: hashed, then streamed to a loopback object
// storage that reads the body in pieces and keeps only their hash (MB/s over the whole run),
// beside a plain libcurl PUT of the same file after hashing it the same way in this process.
// The goal is the `morvic` process's peak resident memory under 64 MiB: the build is never
// held whole.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "api_server.h"
#include "base/sha256.h"
#include "child_process.h"
#include "loopback_server.h"
#include "temp_folder.h"

namespace {

// Both benchmarks send the same sparse file to a HashingStorage of their own, one through a child
// process, the other through libcurl on the benchmark's thread. The storage's handler leaves the
// byte count in received, and each run compares it with kBuildBytes, so a short upload fails
// instead of looking fast. The cast comes before the shift because 2 << 30 is 2,147,483,648, one
// more than a 32-bit int holds.
constexpr int64_t kBuildBytes = int64_t(2) << 30;

// The storage side: every PUT body is read in pieces and only hashed.
class HashingStorage {
public:
    HashingStorage() {
        // The handler form with a ContentReader gets the body piece by piece; the plain form would
        // collect all 2 GiB in the request first.
        server_.server().Put("/r2/build", [this](const httplib::Request&, httplib::Response& response,
                                                 const httplib::ContentReader& read) {
            base::Sha256 digest;
            uint64_t bytes = 0;
            read([&](const char* data, std::size_t length) {
                digest.update(std::string_view(data, length));
                bytes += length;
                return true;
            });
            // Stored, not added, so it holds the size of the latest body alone. It is set before
            // the handler returns, and so before the 200 goes out.
            received = bytes;
            last_hash = digest.finish_hex();
            response.status = 200;
        });
        server_.start();
    }
    std::string url() const { return server_.url() + "/r2/build?X-Sig=bench"; }

    // Atomic because the handler runs on a server thread while the benchmark's thread reads the
    // count.
    std::atomic<uint64_t> received{0};
    std::string last_hash;

private:
    // Declared last so that it is destroyed first, while the members its handler writes still
    // exist.
    LoopbackServer server_;
};

// ftruncate stretches the new file to full length without writing data, and the hole reads back as
// zeros. An empty path means failure.
std::string sparse_build(const TempFolder& folder) {
    const std::string path = (folder / "morvic-linux.bin").string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, kBuildBytes) != 0) return {};
    ::close(fd);
    return path;
}

// RUSAGE_CHILDREN covers only children that have ended and been waited for, and ru_maxrss is the
// largest one's peak, not a sum. Linux gives it in KiB.
long children_peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

void BM_PublishClient2GiB(benchmark::State& state) {
    TempFolder folder;
    const std::string build = sparse_build(folder);
    if (build.empty()) return state.SkipWithError("no sparse file");
    HashingStorage storage;
    ApiServer api;
    const std::string release = R"({"platform":"linux","version":"1.0.0","filename":"morvic-linux.bin","size":)" +
                                std::to_string(kBuildBytes) + R"(,"sha256":"x","url":"u","published_at":1})";
    for (auto _ : state) {
        // Both replies are queued before the child starts, since the child is what asks for them.
        // The first points its upload at the storage.
        api.reply_next({200, {}, R"({"upload_url":")" + storage.url() + R"(","object_key":"k","public_url":"p","expires_in_secs":60})"});
        api.reply_next({200, {}, release});
        ChildProcess run({MORVIC_EXECUTABLE, "publish-client", "linux", build, "--version", "1.0.0"},
                         {{"MORVIC_TOKEN", "bench"}, {"MORVIC_SERVER_URL", api.url()},
                          {"MORVIC_DATA_DIR", (folder / "data").string()}, {"HOME", (folder / "home").string()},
                          {"XDG_DATA_HOME", (folder / "xdg").string()}},
                         folder.path().string(), {}, true);
        const ChildResult result = run.wait(std::chrono::seconds(600));
        if (result.status != 0) return state.SkipWithError(("publish-client failed: " + result.err).c_str());
        // A zero exit status does not show that the whole body arrived; the storage's own count
        // does.
        if (storage.received != uint64_t(kBuildBytes)) return state.SkipWithError("the storage got less than the file");
    }
    state.SetBytesProcessed(state.iterations() * kBuildBytes);
    state.counters["peak_rss_MiB"] = double(children_peak_kib()) / 1024.0;
}

// An item size of 1 makes fread return bytes, which is what libcurl expects back; 0 ends the body.
size_t read_file_piece(char* into, size_t size, size_t count, void* file) {
    return std::fread(into, 1, size * count, static_cast<std::FILE*>(file));
}

void BM_PlainCurlPut2GiB(benchmark::State& state) {
    TempFolder folder;
    const std::string build = sparse_build(folder);
    if (build.empty()) return state.SkipWithError("no sparse file");
    HashingStorage storage;
    std::vector<char> block(65536);
    for (auto _ : state) {
        std::FILE* file = std::fopen(build.c_str(), "rb");
        base::Sha256 digest;
        while (const size_t got = std::fread(block.data(), 1, block.size(), file)) digest.update({block.data(), got});
        benchmark::DoNotOptimize(digest.finish_hex());
        // Hashing left the file at its end; without this the read callback would return 0 at once
        // and send nothing.
        std::rewind(file);
        CURL* curl = curl_easy_init();
        const std::string url = storage.url();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &read_file_piece);
        curl_easy_setopt(curl, CURLOPT_READDATA, file);
        // The _LARGE option takes a curl_off_t, so the length also fits where long has 32 bits.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(kBuildBytes));
        const CURLcode done = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        std::fclose(file);
        // libcurl reports CURLE_OK even for an HTTP error status unless told otherwise, hence the
        // second test.
        if (done != CURLE_OK || storage.received != uint64_t(kBuildBytes)) return state.SkipWithError("the plain PUT failed");
    }
    state.SetBytesProcessed(state.iterations() * kBuildBytes);
}

// Wall time, because the child's work does not show in this process's CPU time.
BENCHMARK(BM_PublishClient2GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainCurlPut2GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
