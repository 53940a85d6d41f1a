// Hand-built Rune programs beside the same algorithms in Lua 5.4, run in one process.
// After the runs, prints each Rune time as a ratio of Lua's, and the cost of budget
// counting (the same program under a budget versus an unlimited one).
#include <benchmark/benchmark.h>

#include "fastest_run_reporter.h"
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "rune/unit.h"
#include "rune/vm.h"

namespace {

using namespace rune;

constexpr int64_t kFibN = 30;
constexpr int64_t kLoopN = 10'000'000;

// fn fib(n) { if n < 2 { return n; } fib(n - 1) + fib(n - 2) }
// fn sum(n) { let s = 0; let i = 0; while i < n { s += i % 7; i += 1; } s }
std::shared_ptr<const Unit> programs() {
    UnitBuilder ub;
    FunctionBuilder fib = ub.function({"fib"}, 1);
    // The argument on top: a callee's frame starts on its argument registers.
    uint16_t two = fib.reg(), a = fib.reg(), b = fib.reg(), arg = fib.reg();
    auto recurse = fib.label();
    uint32_t site = ub.call_site(hash_path({"fib"}));
    fib.emit(Op::LoadInt, two, 0, 0, 2);
    fib.emit_jump(Op::JumpIfNotLt, recurse, 0, two);
    fib.emit(Op::Return, 0);
    fib.bind(recurse);
    fib.emit(Op::AddImm, arg, 0, 0, -1);
    fib.emit(Op::Call, a, arg, 1, static_cast<int32_t>(site));
    fib.emit(Op::AddImm, arg, 0, 0, -2);
    fib.emit(Op::Call, b, arg, 1, static_cast<int32_t>(site));
    fib.emit(Op::Add, a, a, b);
    fib.emit(Op::Return, a);
    fib.finish();

    FunctionBuilder sum = ub.function({"sum"}, 1);
    uint16_t s = sum.reg(), i = sum.reg(), seven = sum.reg(), t = sum.reg();
    auto head = sum.label(), end = sum.label();
    sum.emit(Op::LoadInt, s, 0, 0, 0);
    sum.emit(Op::LoadInt, i, 0, 0, 0);
    sum.emit(Op::LoadInt, seven, 0, 0, 7);
    sum.bind(head);
    sum.emit_jump(Op::JumpIfNotLt, end, i, 0);
    sum.emit(Op::Rem, t, i, seven);
    sum.emit(Op::AssignOp, s, t, 0, static_cast<int32_t>(BinOp::Add));
    sum.emit(Op::AddImm, i, i, 0, 1);
    sum.emit_jump(Op::Jump, head);
    sum.bind(end);
    sum.emit(Op::Return, s);
    sum.finish();
    return ub.build();
}

void run_rune(benchmark::State& state, const char* fn, int64_t n, int64_t expected, bool budgeted) {
    Vm vm(Context::with_std(), programs());
    Hash h = hash_path({fn});
    for (auto _ : state) {
        budget::Scope scope(budgeted ? INT64_MAX - 1 : budget::kUnlimited);
        auto r = vm.call(h, {Value::i64(n)});
        if (!r || r->as_i64() != expected) state.SkipWithError("wrong result");
    }
}

const char* kLua = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function sum(n)
  local s, i = 0, 0
  while i < n do s = s + i % 7; i = i + 1 end
  return s
end
return fib, sum
)";

void run_lua(benchmark::State& state, int which, int64_t n, int64_t expected) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kLua);  // leaves fib and sum on the stack
    for (auto _ : state) {
        lua_pushvalue(L, which);
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        if (lua_tointeger(L, -1) != expected) state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
}

constexpr int64_t kFib30 = 832040;
// Sum of i % 7 for i below 10,000,000.
constexpr int64_t kLoopSum = (kLoopN / 7) * 21 + (kLoopN % 7) * (kLoopN % 7 - 1) / 2;

void BM_RuneFib(benchmark::State& s) { run_rune(s, "fib", kFibN, kFib30, false); }
void BM_RuneFibBudgeted(benchmark::State& s) { run_rune(s, "fib", kFibN, kFib30, true); }
void BM_LuaFib(benchmark::State& s) { run_lua(s, 1, kFibN, kFib30); }
void BM_RuneLoop(benchmark::State& s) { run_rune(s, "sum", kLoopN, kLoopSum, false); }
void BM_RuneLoopBudgeted(benchmark::State& s) { run_rune(s, "sum", kLoopN, kLoopSum, true); }
void BM_LuaLoop(benchmark::State& s) { run_lua(s, 2, kLoopN, kLoopSum); }

// The fastest of several repetitions: on a shared machine the minimum is the least noisy.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define RUNE_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(7)->ComputeStatistics("min", fastest)->ReportAggregatesOnly(true)
RUNE_BENCH(BM_RuneFib);
RUNE_BENCH(BM_RuneFibBudgeted);
RUNE_BENCH(BM_LuaFib);
RUNE_BENCH(BM_RuneLoop);
RUNE_BENCH(BM_RuneLoopBudgeted);
RUNE_BENCH(BM_LuaLoop);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.print_ratio("BM_RuneFib", "BM_LuaFib", "fib(30): Rune / Lua 5.4");
    reporter.print_ratio("BM_RuneLoop", "BM_LuaLoop", "loop 10M: Rune / Lua 5.4");
    reporter.print_ratio("BM_RuneFibBudgeted", "BM_RuneFib", "fib(30): budgeted / unlimited");
    reporter.print_ratio("BM_RuneLoopBudgeted", "BM_RuneLoop", "loop 10M: budgeted / unlimited");
    benchmark::Shutdown();
    return 0;
}
