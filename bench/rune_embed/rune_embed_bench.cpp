// A script calling a native function, and reading a native object's field, 10M times each,
// beside Lua 5.4 calling a C function and reading a userdata field through __index. Prints
// the calls per second of each and the Rune / Lua time ratios.
#include <benchmark/benchmark.h>

#include "fastest_run_reporter.h"
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "rune/compiler/compile.h"
#include "rune/module.h"
#include "rune/vm.h"

namespace {

using namespace rune;

// Both expected sums are exact in a double: 10,000,000 steps of 1.0 give 10,000,000 and as many
// additions of 0.5 give 5,000,000. That is why the results can be compared with != and no
// tolerance.
constexpr int64_t kN = 10'000'000;

struct Point {
    double x = 0.5;
};

// The bench:: prefix and the names step, Point, new and x have to match what rune_setup registers.
// The sums start at 0.0 because step takes a double.
const char* kRune = R"(
pub fn calls(n) { let s = 0.0; let i = 0; while i < n { s = bench::step(s); i += 1; } s }
pub fn fields(p, n) { let s = 0.0; let i = 0; while i < n { s += p.x; i += 1; } s }
pub fn point() { bench::Point::new() }
)";

struct RuneSetup {
    std::shared_ptr<const Context> context;
    std::shared_ptr<const Unit> unit;
};

// Returns an empty setup when the module does not install or the script does not compile, so
// callers test unit before they make a Vm. The context is built first because compiling the script
// needs it.
RuneSetup rune_setup() {
    Module m("bench");
    m.function("step", [](double s) { return s + 1.0; });
    auto point = m.type<Point>("Point");
    point.associated("new", [] { return Point{}; });
    point.getter("x", [](const Point& p) { return p.x; });
    ContextBuilder b;
    b.install_std();
    if (!b.install(std::move(m))) return {};
    auto context = b.build();
    Sources sources;
    sources.add(Source("bench.rn", kRune));
    Diagnostics diagnostics;
    auto unit = rune::compiler::compile(sources, *context, diagnostics);
    if (!unit) return {};
    return {context, *unit};
}

void BM_RuneNativeCalls(benchmark::State& state) {
    RuneSetup s = rune_setup();
    if (!s.unit) return state.SkipWithError("build failed");
    Vm vm(s.context, s.unit);
    for (auto _ : state) {
        auto r = vm.call_path("calls", {Value::i64(kN)});
        if (!r || r->as_f64() != static_cast<double>(kN)) state.SkipWithError("wrong result");
    }
}

void BM_RuneNativeFields(benchmark::State& state) {
    RuneSetup s = rune_setup();
    if (!s.unit) return state.SkipWithError("build failed");
    Vm vm(s.context, s.unit);
    // The point is made once, before timing, so the loop measures field reads and not
    // construction.
    Value p = *vm.call_path("point", {});
    for (auto _ : state) {
        auto r = vm.call_path("fields", {p, Value::i64(kN)});
        if (!r || r->as_f64() != 0.5 * kN) state.SkipWithError("wrong result");
    }
}

int lua_step(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) + 1.0);
    // The number of results a C function has pushed, which Lua hands to the caller.
    return 1;
}

// Native fields in Lua are the userdata's __index function.
int lua_point_index(lua_State* L) {
    // Raises a Lua error unless the argument is a userdata whose metatable is the one registered
    // as "Point".
    auto* p = static_cast<Point*>(luaL_checkudata(L, 1, "Point"));
    if (std::strcmp(luaL_checkstring(L, 2), "x") == 0) {
        lua_pushnumber(L, p->x);
        return 1;
    }
    // No results, so reading a field other than x gives nil.
    return 0;
}

// The chunk takes the native function and the userdata as its arguments, and both loops reach them
// as upvalues, without a global lookup on each pass.
const char* kLua = R"(
local step, p = ...
local function calls(n) local s, i = 0.0, 0 while i < n do s = step(s); i = i + 1 end return s end
local function fields(n) local s, i = 0.0, 0 while i < n do s = s + p.x; i = i + 1 end return s end
return calls, fields
)";

// The argument which is an absolute stack index: 1 for calls, 2 for fields, in the order the chunk
// returns them.
void run_lua(benchmark::State& state, int which, double expected) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_newmetatable(L, "Point");
    lua_pushcfunction(L, lua_point_index);
    lua_setfield(L, -2, "__index");
    // Only the stack's reference goes; the registry keeps the metatable under its name for
    // luaL_setmetatable below.
    lua_pop(L, 1);
    luaL_loadstring(L, kLua);
    lua_pushcfunction(L, lua_step);
    // Lua owns this memory and frees it on lua_close. Point has a trivial destructor, so the
    // metatable needs no __gc.
    new (lua_newuserdata(L, sizeof(Point))) Point{};
    luaL_setmetatable(L, "Point");
    lua_call(L, 2, 2);  // leaves calls and fields on the stack
    for (auto _ : state) {
        // lua_call consumes the function it runs, so a copy is pushed. Together with the pop
        // below, this leaves the stack at two entries after each pass and keeps the index valid.
        lua_pushvalue(L, which);
        lua_pushinteger(L, kN);
        lua_call(L, 1, 1);
        if (lua_tonumber(L, -1) != expected) state.SkipWithError("wrong result");
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_LuaCFunctionCalls(benchmark::State& s) { run_lua(s, 1, static_cast<double>(kN)); }
void BM_LuaUserdataFields(benchmark::State& s) { run_lua(s, 2, 0.5 * kN); }

#define EMBED_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<5>)
EMBED_BENCH(BM_RuneNativeCalls);
EMBED_BENCH(BM_LuaCFunctionCalls);
EMBED_BENCH(BM_RuneNativeFields);
EMBED_BENCH(BM_LuaUserdataFields);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Times are in milliseconds, as set by EMBED_BENCH. A run of 100 ms gives 10,000,000 / 100 /
    // 1000 = 100 M per second.
    for (const auto& [name, ms] : reporter.times()) std::printf("%-28s %6.1f M per second\n", name.c_str(), kN / ms / 1e3);
    reporter.print_ratio("BM_RuneNativeCalls", "BM_LuaCFunctionCalls", "native calls: Rune / Lua 5.4");
    reporter.print_ratio("BM_RuneNativeFields", "BM_LuaUserdataFields", "native fields: Rune / Lua 5.4");
    benchmark::Shutdown();
    return 0;
}
