// `raycast` called from a script against 200 solid actors of one 10,082-triangle model, in
// calls per second, beside the same rays through World::raycast from C++: the ratio is what
// the script call, the argument conversion and the result object add to the query.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/model.h"
#include "engine/world/api/object_types.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "rune/budget.h"
#include "rune/value_helpers.h"
#include "script_world.h"
#include "scripting/context.h"

namespace {

using glm::vec3;
using rune::Value;

// 71 * 71 * 2 gives the 10,082 triangles of one patch.
constexpr int kCells = 71;               // 71 x 71 quads, two triangles each
// A patch is 2 m wide, so unrotated neighbours at this spacing have a 1 m gap between them,
// through which rays can miss.
constexpr int kColumns = 20, kRows = 10;  // the 200 actors, 3 m apart
constexpr float kSpacing = 3.0f;
constexpr size_t kRays = 1000;

// A bumpy 2 m square patch centred on its origin.
engine::core::Model patch() {
    std::vector<engine::core::Vertex> vertices;
    std::vector<uint32_t> indices;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x) {
            engine::core::Vertex v;
            // Maps 0..kCells to -1..1: x = 0 gives -1 and x = 71 gives 1. The height below then
            // stays between 0.3 and 0.7.
            const float px = 2.0f * x / kCells - 1.0f, pz = 2.0f * z / kCells - 1.0f;
            v.position = {px, 0.5f + 0.2f * std::sin(px * 7.0f) * std::cos(pz * 5.0f), pz};
            vertices.push_back(v);
        }
    // A row has kCells + 1 = 72 vertices, one more than its quads, so at(0, 1) is 72. The loops
    // above must push x fastest for this to hold.
    const auto at = [](int x, int z) { return uint32_t(z * (kCells + 1) + x); };
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
            indices.insert(indices.end(), {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1),
                                           at(x, z + 1)});
    return engine::core::Model::from_mesh(std::move(vertices), std::move(indices));
}

// Both benchmarks call this, so the script and the native rays meet the same scene. The actors
// share one model and differ in place and yaw, which runs from 0 to 2.8.
void fill(engine::world::World& world) {
    world.models.push_back({0, std::make_shared<engine::core::Model>(patch()), false, {}});
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            engine::world::Actor actor;
            actor.solid = true;
            actor.tag = "patch";
            actor.x = column * kSpacing;
            actor.z = row * kSpacing;
            actor.yaw = 0.1 * (row + column);
            world.actors.push_back({0, scripting::host_object(std::move(actor))});
        }
    (void)world.models[0].collider();  // built outside the timing
}

struct Ray {
    vec3 origin, dir;
};

// Slanting down from above the field: most land on a patch, some fall between them.
std::vector<Ray> rays() {
    // The fixed seed gives both benchmarks the same rays, without which their hit counts could not
    // be compared.
    std::mt19937 random(11);
    // The range starts 1 m before the first actor's centre and ends 3 m past the last one's (x: 57
    // against 60). With a tilt of at most 0.3 per axis, a ray falling from 4 to 0.5 drifts at most
    // 1.05 m along x or z.
    std::uniform_real_distribution<float> x(-1.0f, kColumns * kSpacing), z(-1.0f, kRows * kSpacing), tilt(-0.3f, 0.3f);
    std::vector<Ray> out(kRays);
    for (Ray& r : out) r = {{x(random), 4.0f, z(random)}, glm::normalize(vec3(tilt(random), -1.0f, tilt(random)))};
    return out;
}

// Scripts get positions and directions as tuples of three f64 values, so the floats are widened
// here, ahead of the timing.
Value triple(vec3 v) { return rune::make_tuple({Value::f64(v.x), Value::f64(v.y), Value::f64(v.z)}); }

// Loops inside the script, so the cost of entering it is spread over the whole batch and the time
// is mostly that of the `raycast` calls.
constexpr const char* kScript = R"(
pub fn cast_all(rays) {
    let hits = 0;
    for r in rays {
        if raycast(r.0, r.1, 50.0).is_some() {
            hits += 1;
        }
    }
    hits
}
)";

// Negative until the benchmark concerned has run. main compares the two only when both are zero or
// more, so running just one of them by filter reports no mismatch.
int64_t native_hits = -1, script_hits = -2;

void BM_ScriptRaycast(benchmark::State& state) {
    ScriptWorld script(kScript);
    fill(script.world);
    std::vector<Value> items;
    for (const Ray& r : rays()) items.push_back(rune::make_tuple({triple(r.origin), triple(r.dir)}));
    const Value batch = rune::make_vec(std::move(items));
    rune::budget::Scope budget(rune::budget::kUnlimited);
    // Assigned, not added up: the value is the hit count of one batch, whatever the number of
    // iterations.
    for (auto _ : state) script_hits = script.call("cast_all", {batch}).as_i64();
    state.SetItemsProcessed(int64_t(state.iterations() * kRays));
}

void BM_NativeRaycast(benchmark::State& state) {
    engine::world::World world;
    fill(world);
    const std::vector<Ray> batch = rays();
    for (auto _ : state) {
        int64_t hits = 0;
        // The same 50 m limit as in the script; another value could change the hits and break the
        // comparison in main.
        for (const Ray& r : batch) hits += world.raycast(r.origin, r.dir, 50.0f).has_value();
        native_hits = hits;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kRays));
}

}  // namespace

int main(int argc, char** argv) {
    // Registered by hand under the names that the reporter is asked for below, so a renamed
    // benchmark has to be changed in both places.
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ScriptRaycast", BM_ScriptRaycast),
                        benchmark::RegisterBenchmark("BM_NativeRaycast", BM_NativeRaycast)})
        bench->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (script_hits != native_hits && script_hits >= 0 && native_hits >= 0)
        std::printf("checksums differ: %lld hits from the script, %lld natively\n", (long long)script_hits,
                    (long long)native_hits);
    std::printf("\n%-40s %lld of %zu\n", "rays that hit", (long long)native_hits, kRays);
    // The time is for a batch of kRays calls: 20 ms for 1000 rays makes 1000 / 20 * 1000 = 50,000
    // calls/s, just the goal.
    if (const double ms = reporter.time("BM_ScriptRaycast"); ms > 0)
        std::printf("%-40s %.0f calls/s (goal 50,000)\n", "raycast from script, 200 actors", kRays / ms * 1e3);
    if (const double ms = reporter.time("BM_NativeRaycast"); ms > 0)
        std::printf("%-40s %.0f calls/s\n", "World::raycast, 200 actors", kRays / ms * 1e3);
    reporter.print_ratio("BM_ScriptRaycast", "BM_NativeRaycast", "script / native");
    benchmark::Shutdown();
}
