// 1,000 actors walking to far spots (half of them fast enough to run), each in a crossfade
// that never ends, with one upper-body layer, two IK targets easing in and a glide of `y`.
#include <benchmark/benchmark.h>

#include "engine/world/actor.h"
#include "engine/world/api/object_types.h"
#include "engine/world/world.h"
#include "scripting/context.h"

using namespace engine::world;

static void BM_ActorSteps(benchmark::State& state) {
    World world;
    for (int i = 0; i < 1000; ++i) {
        Actor actor;
        actor.clips = {{"Idle", 2.0}, {"Armature|Walk", 1.0}, {"Armature|Run", 0.8}, {"Wave", 1.5}};
        actor.walk_speed = i % 2 ? 3.0 : 1.4;
        actor.fade = 1e9;
        actor.walk_to(1e9, 1e9 + i);
        (void)actor.set_layer("upper", "Wave", "Spine", 1.0, false);
        actor.ik_targets.push_back({"UpperArm_L", "LowerArm_L", "Hand_L", {}, {}, 0.0f, 1.0f});
        actor.ik_targets.push_back({"UpperArm_R", "LowerArm_R", "Hand_R", {}, {}, 0.0f, 1.0f});
        (void)actor.animate("y", 1e9, 1e9);
        world.actors.push_back({ModIndex(i % 10), scripting::host_object(std::move(actor))});
    }
    for (auto _ : state) {
        world.tick(1.0 / 60);
        benchmark::DoNotOptimize(world.time);
    }
    if (!world.arrived_queue.empty()) state.SkipWithError("an actor arrived");
}
BENCHMARK(BM_ActorSteps)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
