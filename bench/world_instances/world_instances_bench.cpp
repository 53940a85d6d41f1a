/*
 * Measures large instance sets from two sides: a script that moves and removes instances frame by
 * frame, and the World's tick over a set with clips. The first goes through the script call path,
 * the second fills the set's arrays directly from C++ and runs no script.
 */
#include <benchmark/benchmark.h>

#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "gltf_builder.h"
#include "script_world.h"
#include "scripting/context.h"

namespace {

using namespace engine::world;

// Lays the instances out in rows of 316: i = 1000 lands at x = 52, z = 3.
constexpr const char* kScript = R"(
pub fn herd() {
    let set = instances("box");
    for i in 0..100000 { set.add(((i % 316) as f64, 0.0, (i / 316) as f64), 0.0, 1.0); }
    set
}
pub fn frame(set, t) {
    for i in 0..10000 { set.move_to(i, ((i % 316) as f64 + t, 0.0, (i / 316) as f64), t); }
    set.remove_within(200.0, 200.0 + t, 0.5)
}
)";

void BM_ScriptFrameOverAHundredThousand(benchmark::State& state) {
    ScriptWorld fixture(kScript);
    render_test::write_box(fixture.folder(), "box.glb");
    const rune::Value set = fixture.call("herd");
    double t = 0;
    int64_t removed = 0;
    for (auto _ : state) {
        t += 0.001;
        removed += fixture.call("frame", {set, rune::Value::f64(t)}).as_i64();
    }
    const auto held = read_object<Instances>(set);
    state.counters["instances"] = double((*held)->anim.size());
    state.counters["removed"] = double(removed);
}
BENCHMARK(BM_ScriptFrameOverAHundredThousand)->Unit(benchmark::kMillisecond);

void BM_TickClipAdvance(benchmark::State& state) {
    World world;
    Instances set;
    set.clips = {{"walk", 2.0}, {"run", 0.75}};
    for (int i = 0; i < 10'000; ++i) {
        // One record and one anim entry are added per turn, so both arrays describe the same
        // 10,000 instances.
        set.data.insert(set.data.end(), Instances::kRecordFloats, 0.0f);
        // The first value alternates between 0 and 1, matching the two clips; the second stays at
        // or below 0.6, inside the shorter clip's 0.75.
        set.anim.push_back({float(i % 2), float(i % 7) * 0.1f, 1.0f + float(i % 3)});
    }
    world.instance_sets.push_back({0, scripting::host_object(std::move(set))});
    for (auto _ : state) {
        world.tick(1.0 / 60);
        benchmark::DoNotOptimize(world.time);
    }
}
BENCHMARK(BM_TickClipAdvance)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
