// Compiled Rune scripts beside the same algorithms in Lua 5.4 (embedded, same process) and
// CPython 3 (a child process timing itself). Prints each Rune time as a ratio of the others,
// and checks that all three agree on every checksum.
#include <benchmark/benchmark.h>

#include "fastest_run_reporter.h"
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <expected>
#include <string>
#include <vector>

#include "base/files.h"
#include "rune/collector.h"
#include "rune/compiler/compile.h"
#include "rune/memory.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace {

using namespace rune;

const std::string kScripts = RUNE_BENCH_SCRIPTS;

struct Program {
    const char* name;
    int64_t size;
    const char* label;
};

constexpr Program kPrograms[] = {
    {"fib", 30, "fib(30)"},
    {"sieve", 2'000'000, "sieve to 2M"},
    {"strings", 200'000, "string building 200k"},
    {"fields", 1'000'000, "struct field updates 1M"},
    {"calls", 1'000'000, "closure + method calls 1M"},
    {"vec_sort", 200'000, "Vec push + sort 200k"},
    {"nbody", 20'000, "n-body Objects 20k steps"},
    {"nbody_struct", 20'000, "n-body structs 20k steps"},
    {"methods", 1'000'000, "struct methods 1M"},
    {"objects", 200'000, "Object literals 200k"},
    {"words", 700'000, "split + count words 700k"},
    {"sort_structs", 200'000, "sort_by structs 200k x2"},
    {"interp", 1'000'000, "enum match loop 1M"},
    {"grid_path", 300, "grid search 300x300"},
    {"parse_exprs", 200'000, "tokenize + parse 200k"},
    {"list_drop", 50'000, "linked list 50k x20 dropped"},
    {"list_unlink", 50'000, "linked list 50k x20 unlinked"},
    {"map_churn", 40'000, "HashMap insert/remove/iterate 40k x5"},
};

std::map<std::string, int64_t> g_checksums;  // "rune:fib" -> result

std::shared_ptr<const Unit> compile_programs() {
    Sources sources;
    auto text = base::read_file(kScripts + "/programs.rn");
    if (!text) return nullptr;
    sources.add(Source("programs.rn", std::move(*text)));
    Diagnostics diagnostics;
    auto unit = rune::compiler::compile(sources, *Context::with_std(), diagnostics);
    if (!unit) {
        std::fprintf(stderr, "%s", render_diagnostics(diagnostics, sources).c_str());
        return nullptr;
    }
    return *unit;
}

// The program's checksum, or the VM's message when the run failed.
std::expected<int64_t, std::string> call_program(Vm& vm, const Program& p) {
    auto r = vm.call(hash_path({p.name}), {Value::i64(p.size)}, p.name);
    if (!r) return std::unexpected(r.error().message);
    return r->tag() == Tag::U64 ? static_cast<int64_t>(r->as_u64()) : r->as_i64();
}

void run_rune(benchmark::State& state, const Program& p, std::shared_ptr<const Unit> unit) {
    if (!unit) return state.SkipWithError("programs.rn did not compile");
    Vm vm(Context::with_std(), unit);
    for (auto _ : state) {
        auto r = call_program(vm, p);
        if (!r) return state.SkipWithError(r.error().c_str());
        g_checksums[std::string("rune:") + p.name] = *r;
    }
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The counted dispatch loop over the free one, as the median of pairs of runs: a free and a
// counted run back to back, in one order and then the other, so that both meet the same
// allocator and cache state and neither is always second. A shared machine's cores can change
// speed for seconds at a time, which moves a fastest-of-each by more than the gap measured; a
// pair shares its core's speed, and the median drops the pairs that a change fell across. One
// run of neither comes first (the first run after another program finds that program's freed
// pages still resident and takes far fewer page faults than any after it). Under a budget that
// no run exhausts, every instruction is counted and none is stopped.
constexpr int kPairs = 11;

void run_counted_over_free(benchmark::State& state, const Program& p, std::shared_ptr<const Unit> unit) {
    if (!unit) return state.SkipWithError("programs.rn did not compile");
    Vm vm(Context::with_std(), unit);
    if (auto r = call_program(vm, p); !r) return state.SkipWithError(r.error().c_str());
    for (auto _ : state) {
        std::vector<double> ratios;
        for (int pair = 0; pair < kPairs; ++pair) {
            double seconds[2] = {};
            for (int turn = 0; turn < 2; ++turn) {
                const bool counted = (turn == 1) != (pair % 2 == 1);
                budget::Scope budget(counted ? budget::kUnlimited - 1 : budget::kUnlimited);
                const double start = thread_cpu_seconds();
                auto r = call_program(vm, p);
                if (!r) return state.SkipWithError(r.error().c_str());
                seconds[counted] = thread_cpu_seconds() - start;
            }
            ratios.push_back(seconds[1] / seconds[0]);
        }
        std::nth_element(ratios.begin(), ratios.begin() + kPairs / 2, ratios.end());
        state.counters["counted_over_free"] = ratios[kPairs / 2];
    }
}

// Under the mods' memory limit, with the cycle collector's passes as they come or with none:
// the programs make no rings, so what a pass costs them is all the collector costs.
void run_collected(benchmark::State& state, const Program& p, std::shared_ptr<const Unit> unit, bool passes) {
    if (!unit) return state.SkipWithError("programs.rn did not compile");
    memory::Scope limit(int64_t(1) << 30);
    size_t previous = collector::set_min_growth(passes ? collector::kDefaultMinGrowth : SIZE_MAX);
    Vm vm(Context::with_std(), unit);
    for (auto _ : state) {
        // Each run starts from the passes of a fresh program: none is put off by the live set
        // an earlier run left at its last pass.
        collector::collect();
        auto r = call_program(vm, p);
        if (!r) return state.SkipWithError(r.error().c_str());
    }
    collector::set_min_growth(previous);
}

// One pass over a million live containers (Vecs of structs the host holds, so none is freed),
// every one of them a candidate: before each pass a run reads each container once, so that its
// count falls back after the read, as a loop over them in a mod would.
constexpr int64_t kLiveContainers = 1'000'000;

void run_pass(benchmark::State& state) {
    Sources sources;
    sources.add(Source("live.rn", "struct P { a, b }\n"
                                  "pub fn live(n) { let v = []; for i in 0..n / 2 { v.push([P { a: i, b: v }]); } v }\n"
                                  "pub fn touch(v) { let s = 0; for x in v { s += x[0].a; } s }\n"));
    Diagnostics diagnostics;
    auto unit = rune::compiler::compile(sources, *Context::with_std(), diagnostics);
    if (!unit) return state.SkipWithError("the live containers' script did not compile");
    Vm vm(Context::with_std(), *unit);
    auto live = vm.call_path("live", {Value::i64(kLiveContainers)});
    if (!live) return state.SkipWithError(live.error().message.c_str());
    collector::collect();
    if (collector::tracked() < size_t(kLiveContainers)) return state.SkipWithError("fewer containers than asked");
    for (auto _ : state) {
        state.PauseTiming();
        if (!vm.call_path("touch", {*live})) return state.SkipWithError("the read of every container failed");
        if (collector::candidates() < size_t(kLiveContainers)) return state.SkipWithError("fewer candidates than containers");
        state.ResumeTiming();
        collector::Pass pass = collector::collect();
        if (pass.freed != 0) return state.SkipWithError("a pass freed a live container");
        if (pass.examined < size_t(kLiveContainers)) return state.SkipWithError("a pass looked at fewer containers than live");
    }
}

void run_lua(benchmark::State& state, const Program& p) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dofile(L, (kScripts + "/programs.lua").c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    lua_getfield(L, -1, p.name);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushinteger(L, p.size);
        lua_call(L, 1, 1);
        g_checksums[std::string("lua:") + p.name] = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    lua_close(L);
}

// The fastest of several runs, measured by CPython itself; seconds, or negative on failure.
double run_python(const Program& p) {
    std::string cmd = "python3 " + kScripts + "/programs.py " + p.name + " " + std::to_string(p.size) + " 3";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    long long result = 0;
    double seconds = -1;
    if (std::fscanf(pipe, "%lld %lf", &result, &seconds) != 2) seconds = -1;
    pclose(pipe);
    g_checksums[std::string("python:") + p.name] = result;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto unit = compile_programs();
    auto measure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
    };
    for (const Program& p : kPrograms) {
        measure(benchmark::RegisterBenchmark((std::string("Rune/") + p.name).c_str(),
                                             [&p, unit](benchmark::State& s) { run_rune(s, p, unit); }));
        measure(benchmark::RegisterBenchmark((std::string("Lua/") + p.name).c_str(),
                                             [&p](benchmark::State& s) { run_lua(s, p); }));
        measure(benchmark::RegisterBenchmark((std::string("RuneLimited/") + p.name).c_str(),
                                             [&p, unit](benchmark::State& s) { run_collected(s, p, unit, false); }));
        measure(benchmark::RegisterBenchmark((std::string("RuneCollected/") + p.name).c_str(),
                                             [&p, unit](benchmark::State& s) { run_collected(s, p, unit, true); }));
        benchmark::RegisterBenchmark((std::string("RuneCountedOverFree/") + p.name).c_str(),
                                     [&p, unit](benchmark::State& s) { run_counted_over_free(s, p, unit); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    measure(benchmark::RegisterBenchmark("CollectorPass/1M", run_pass));
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);  // times in milliseconds
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-28s %10s %10s %10s %12s %12s\n", "program", "Rune ms", "Lua ms", "Python ms", "Rune/Lua", "Rune/Python");
    bool agree = true;
    for (const Program& p : kPrograms) {
        double rune = reporter.time(std::string("Rune/") + p.name) / 1e3;
        double lua = reporter.time(std::string("Lua/") + p.name) / 1e3;
        double py = run_python(p);
        std::printf("%-28s %10.1f %10.1f %10.1f %11.2fx %11.2fx\n", p.label, rune * 1e3, lua * 1e3, py * 1e3,
                    lua > 0 ? rune / lua : 0.0, py > 0 ? rune / py : 0.0);
        std::string n = p.name;
        if (g_checksums["rune:" + n] != g_checksums["lua:" + n] || g_checksums["rune:" + n] != g_checksums["python:" + n]) {
            std::printf("  checksums differ: rune %lld, lua %lld, python %lld\n", (long long)g_checksums["rune:" + n],
                        (long long)g_checksums["lua:" + n], (long long)g_checksums["python:" + n]);
            agree = false;
        }
    }
    std::printf("\n%-28s %14s\n", "program", "Counted/free");
    for (const Program& p : kPrograms)
        std::printf("%-28s %13.2fx\n", p.label, reporter.counter(std::string("RuneCountedOverFree/") + p.name, "counted_over_free"));
    // The collector's share of each program's time (its target: under 2%), and one pass over a
    // million live containers (its target: under 50 ms).
    std::printf("\n%-28s %14s\n", "program", "Collected/not");
    for (const Program& p : kPrograms) {
        double collected = reporter.time(std::string("RuneCollected/") + p.name);
        double limited = reporter.time(std::string("RuneLimited/") + p.name);
        std::printf("%-28s %13.3fx\n", p.label, limited > 0 ? collected / limited : 0.0);
    }
    std::printf("%-28s %11.1f ms\n", "pass over 1M containers", reporter.time("CollectorPass/1M"));
    benchmark::Shutdown();
    return agree ? 0 : 1;
}
