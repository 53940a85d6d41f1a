// What input reads cost a script, beside the cheapest native call the engine makes: `held`,
// `pressed` and `Button::held` against a no-op function and a no-op method of the same shape.
// And the World's side of one mod's callback pass: its Button edges and a walk over every
// mod's timers. Prints the ratios to the bare calls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/world/api/object_types.h"
#include "engine/world/api/root_module.h"
#include "engine/world/script_access.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "rune/budget.h"
#include "rune/module.h"
#include "script_host.h"
#include "scripting/context.h"
#include "modui/ui_module.h"

namespace {

using engine::world::World;

// Loop count of each script call. The script loops add 1 whenever the read returns true, so a
// result equal to this number shows that all the calls ran and all returned true.
constexpr int64_t kCalls = 10'000'000;

struct Nothing {};

// The World's root module beside a module of bare natives with the same signatures.
scripting::ScriptContext bench_context() {
    rune::ContextBuilder builder;
    builder.install_std();
    rune::Module bare("bare");
    // True for "w", so the bare loop also counts up to kCalls and passes the same check in run().
    bare.function("held", [](std::string_view key) { return !key.empty(); });
    auto nothing = bare.type<Nothing>("Nothing");
    // Lets the script create the receiver that bare_method_calls needs.
    nothing.associated("new", [] { return Nothing{}; });
    nothing.method("held", [](const Nothing&) { return true; });
    if (!builder.install(std::move(bare))) std::abort();
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    if (!root || !builder.install(std::move(*root))) std::abort();
    return builder.build();
}

// button_calls and bare_method_calls have the same body: the value passed as `b` decides which
// native `held` is reached, so the loop overhead is equal on both sides of that ratio.
constexpr const char* kScript = R"(
pub fn held_calls(n) { let c = 0; let i = 0; while i < n { if held("w") { c += 1; } i += 1; } c }
pub fn pressed_calls(n) { let c = 0; let i = 0; while i < n { if pressed("space") { c += 1; } i += 1; } c }
pub fn button_calls(b, n) { let c = 0; let i = 0; while i < n { if b.held() { c += 1; } i += 1; } c }
pub fn bare_calls(n) { let c = 0; let i = 0; while i < n { if bare::held("w") { c += 1; } i += 1; } c }
pub fn bare_method_calls(b, n) { let c = 0; let i = 0; while i < n { if b.held() { c += 1; } i += 1; } c }
pub fn jump() { button("jump") }
pub fn nothing() { bare::Nothing::new() }
)";

struct Script {
    ScriptHost host{bench_context(), kScript};
    World world;
    // Declared after host and world, so these script values are destroyed before either of them.
    rune::Value jump, nothing;
    Script() {
        // Nothing here releases these inputs or ticks the World, and the reads must stay true: a
        // single false leaves the count below kCalls and run() reports an error.
        world.press_input("w");
        world.press_input("space");
        world.press_input("pad:a");
        jump = host.call(world, "jump").value();
        nothing = host.call(world, "nothing").value();
    }
    void run(benchmark::State& state, const char* function, bool with_receiver) {
        rune::budget::Scope budget(rune::budget::kUnlimited);
        for (auto _ : state) {
            // Built anew in each iteration because the call below moves it away.
            std::vector<rune::Value> args;
            // The name prefix picks the receiver: "bare_method_calls" gets the Nothing value,
            // "button_calls" the jump Button.
            if (with_receiver) args.push_back(std::string_view(function).starts_with("bare") ? nothing : jump);
            args.push_back(rune::Value::i64(kCalls));
            auto result = engine::world::with_lent_world(
                world, [&] { return host.compiled.vm->call_path(function, std::move(args)); });
            if (!result || result->as_i64() != kCalls) return state.SkipWithError("wrong result");
        }
    }
};

// The temporary Script is complete before run() enters the timed loop, so compiling the script and
// pressing the inputs are not measured.
void BM_ScriptHeld(benchmark::State& state) { Script().run(state, "held_calls", false); }
void BM_ScriptPressed(benchmark::State& state) { Script().run(state, "pressed_calls", false); }
void BM_ScriptBareCall(benchmark::State& state) { Script().run(state, "bare_calls", false); }
void BM_ScriptButtonHeld(benchmark::State& state) { Script().run(state, "button_calls", true); }
void BM_ScriptBareMethod(benchmark::State& state) { Script().run(state, "bare_method_calls", true); }

// One mod's pass in a World of ten mods with 100 waiting timers each, and 200 Buttons of the
// mod, a tenth of them going down this frame.
void BM_CallbackPass(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1000; ++i) {
        // Chooses the owner before the timer is added: i = 37 goes to mod 7. The World is not
        // ticked here, so with a delay of 1e9 the timers stay waiting.
        world.current_mod = engine::world::ModIndex(i % 10);
        (void)world.add_timer(scripting::host_type<engine::world::Timer>(), 1e9, i % 2 == 0, rune::Value::i64(i));
    }
    // The loop above ends with current_mod at 9; the Buttons have to belong to mod 0, whose events
    // the timed loop asks for.
    world.current_mod = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "key" + std::to_string(i);
        // No input named "space" goes down in this World, so a Button's edge comes from its own
        // key.
        auto button = world.button_for(scripting::host_type<engine::world::Button>(), "key:" + name, {name, "space"});
        (*button->try_write())->when_pressed = rune::Value::i64(i);
        if (i % 10 == 0) world.press_input(name);
    }
    size_t due = 0;
    for (auto _ : state) {
        due = world.button_events(0).size() + world.take_mod_callbacks(0).size();
        benchmark::DoNotOptimize(due);
    }
    // Keys 0, 10, 20 up to 190 went down, which makes 20 events, and no timer adds to them. `due`
    // holds the last pass, so repeated passes must keep finding the same edges.
    if (due != 20 || world.timers.size() != 1000) state.SkipWithError("wrong pass");
}

}  // namespace

#define RUN(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<5>)

int main(int argc, char** argv) {
    RUN(BM_ScriptHeld);
    RUN(BM_ScriptPressed);
    RUN(BM_ScriptBareCall);
    RUN(BM_ScriptButtonHeld);
    RUN(BM_ScriptBareMethod);
    BENCHMARK(BM_CallbackPass)->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_ScriptHeld", "BM_ScriptBareCall", "held(\"w\") / bare native call");
    reporter.print_ratio("BM_ScriptPressed", "BM_ScriptBareCall", "pressed(\"space\") / bare native call");
    reporter.print_ratio("BM_ScriptButtonHeld", "BM_ScriptBareMethod", "b.held() / bare native method");
    // The time comes in the benchmark's own unit, microseconds here, so 150 prints as 0.150 ms.
    if (const double pass = reporter.time("BM_CallbackPass"); pass > 0)
        std::printf("%-40s %.3f ms\n", "callback pass (goal < 0.2 ms)", pass / 1000);
    benchmark::Shutdown();
}
