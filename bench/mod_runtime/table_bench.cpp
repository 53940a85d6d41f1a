// The `table` natives on a table that many people joined: every call converts the whole
// script object, `people` included, so its cost must grow linearly with their number. The
// peer is the same call on a table 64 times smaller; a ratio near 64 is linear, one in the
// thousands quadratic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

#include "fastest_run_reporter.h"
#include "native_calls.h"
#include "rune/json.h"
#include "rune/objects.h"

namespace {

using rune::Value;

constexpr int kPeople = 64000;
constexpr int kFewPeople = kPeople / 64;

Value text(std::string s) { return rune::make_string(std::move(s)); }

struct Fixture {
    NativeCalls calls;
    Value table;

    explicit Fixture(int people) {
        table = std::get<Value>(calls.call("table", "new", {Value::i64(8)}));
        auto* joined = new rune::ObjectObj();
        for (int i = 0; i < people; ++i) joined->map.insert(fmt::format("player-{}", i), text(fmt::format("Player {}", i)));
        table.as<rune::ObjectObj>()->map.insert("people", Value::adopt(joined));
    }
    Value seat_of() { return std::get<Value>(calls.call("table", "seat_of", {table, text("player-7")})); }
    // Accepted, so the whole table is written back each time.
    Value apply() {
        const Value data = *rune::from_json(rune::Json{{"seat", 1}});
        return std::get<Value>(calls.call("table", "apply", {table, text("player-0"), text("claim_seat"), data,
                                                             Value::boolean(true)}));
    }
};

template <int People>
void BM_SeatOf(benchmark::State& state) {
    Fixture f(People);
    for (auto _ : state) benchmark::DoNotOptimize(f.seat_of());
}

template <int People>
void BM_Apply(benchmark::State& state) {
    Fixture f(People);
    for (auto _ : state) benchmark::DoNotOptimize(f.apply());
    if (f.apply().as<rune::StringObj>()->s != "") state.SkipWithError("the action was refused");
}

#define TABLE_BENCH(fn, people)                                                                       \
    BENCHMARK(fn<people>)->Name(#fn "_" #people)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>)
static_assert(kPeople == 64000 && kFewPeople == 1000, "the names below say these counts");
TABLE_BENCH(BM_SeatOf, 1000);
TABLE_BENCH(BM_SeatOf, 64000);
TABLE_BENCH(BM_Apply, 1000);
TABLE_BENCH(BM_Apply, 64000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_SeatOf", "BM_Apply"}) {
        const double many = reporter.time(fmt::format("{}_{}", name, kPeople));
        const double few = reporter.time(fmt::format("{}_{}", name, kFewPeople));
        std::printf("%s: %.1f ms per call with %d people (goal under 50 ms), %.1fx the time of %d people\n", name,
                    many, kPeople, few > 0 ? many / few : 0.0, kFewPeople);
    }
    benchmark::Shutdown();
    return 0;
}
