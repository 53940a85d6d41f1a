// The device lock's PIN check value, paid once at set-up and once per unlock: goal 50 to
// 150 ms here. Beside it one SHA-256 of the same tag, salt and PIN, which a read-back lock
// would otherwise let anyone repeat for all 10,000 four-digit PINs in a moment.
#include <benchmark/benchmark.h>

#include "base/sha256.h"
#include "cloud/device_lock.h"

namespace {

constexpr std::string_view kSalt = "0b7e6f3c-2d4a-4c1e-9f0a-5b6c7d8e9f01";

void BM_PinCheckValue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cloud::device_lock_pin_hash(kSalt, "2468"));
    state.SetLabel("goal 50-150 ms");
}

void BM_PlainSha256Peer(benchmark::State& state) {
    for (auto _ : state) {
        base::Sha256 hash;
        hash.update("morvic-device-lock1");
        hash.update(kSalt);
        hash.update("2468");
        benchmark::DoNotOptimize(hash.finish_hex());
    }
}

}  // namespace

BENCHMARK(BM_PinCheckValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSha256Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
