/*
 * Times World::tick at a 1/60 s step on a world filled once with 1,000 walking actors, 100 timers
 * and 1,000 queued callbacks.
 */
#include <benchmark/benchmark.h>

#include "engine/world/api/object_types.h"
#include "engine/world/world.h"
#include "scripting/context.h"

using namespace engine::world;

static void BM_WorldTick(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1000; ++i) {
        Actor actor;
        actor.walk_speed = 1;
        // At speed 1, a target 1e9 away keeps the actors walking throughout the run.
        actor.behaviour.walk = WalkTarget{1e9, 0, 0};
        world.current_mod = ModIndex(i % 10);
        world.actors.push_back({world.current_mod, scripting::host_object(std::move(actor))});
    }
    const NativeTypeRef timer_type = scripting::host_type<Timer>();
    for (int i = 0; i < 100; ++i) (void)world.add_timer(timer_type, 1e9, false, rune::Value::i64(i));
    // Queued before timing starts, so the loop itself adds no callbacks.
    for (int i = 0; i < 1000; ++i) world.callback_queue.push_back({"when_clicked", ModIndex(i % 10), rune::Value::i64(i)});
    for (auto _ : state) {
        world.tick(1.0 / 60);
        benchmark::DoNotOptimize(world.time);
    }
}
BENCHMARK(BM_WorldTick)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
