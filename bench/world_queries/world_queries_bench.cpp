// Ray casts against a rolling terrain of 100,352 triangles: through the collider's tree, through
// World::raycast with the terrain as one solid actor, and by testing every triangle in turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/core/collider.h"
#include "engine/core/model.h"
#include "engine/world/api/object_types.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "scripting/context.h"

namespace {

using engine::core::Collider;
using glm::vec3;

// 224 * 224 * 2 gives the 100,352 triangles, and 224 * 0.5 a field 112 units wide.
constexpr int kCells = 224;  // 224 x 224 quads, two triangles each
constexpr float kSpacing = 0.5f;
constexpr size_t kTreeRays = 4096;
// Far fewer than for the tree, since each of these rays is tested against all 100,352 triangles:
// 16 rays already make about 1.6 million tests.
constexpr size_t kBruteRays = 16;

// The two terms reach at most 2.0 and 0.3, so the ground stays within -2.3..2.3 and below the
// rays' starting height of 6.
float height(float x, float z) { return 2.0f * std::sin(x * 0.3f) * std::cos(z * 0.2f) + 0.3f * std::sin(x * z * 0.05f); }

// The same surface in two forms: vertices with indices for building a Model, and plain corner
// triples for the Collider and the brute-force loop.
struct Terrain {
    std::vector<engine::core::Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Collider::Triangle> triangles;
};

const Terrain& terrain() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. In main that first call comes from same_answers(), before a benchmark runs.
    static const Terrain t = [] {
        Terrain out;
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x) {
                engine::core::Vertex v;
                v.position = {x * kSpacing, height(x * kSpacing, z * kSpacing), z * kSpacing};
                out.vertices.push_back(v);
            }
        // Rows are kCells + 1 = 225 vertices long, so at(0, 1) is 225.
        auto at = [](int x, int z) { return uint32_t(z * (kCells + 1) + x); };
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
                out.indices.insert(out.indices.end(), {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z),
                                                       at(x + 1, z + 1), at(x, z + 1)});
        for (size_t i = 0; i < out.indices.size(); i += 3)
            out.triangles.push_back({out.vertices[out.indices[i]].position, out.vertices[out.indices[i + 1]].position,
                                     out.vertices[out.indices[i + 2]].position});
        return out;
    }();
    return t;
}

struct Ray {
    vec3 origin, dir;
};

// Rays from above the terrain, steeply down in random directions: most hit, some leave.
std::vector<Ray> rays(size_t count) {
    // The generator restarts from the same seed on each call, so the 16 brute-force rays are also
    // the first 16 of the 4096 tree rays.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(0, kCells * kSpacing), tilt(-0.6f, 0.6f);
    std::vector<Ray> out(count);
    for (Ray& r : out) r = {{across(random), 6, across(random)}, glm::normalize(vec3(tilt(random), -1, tilt(random)))};
    return out;
}

// The same triangle test as the tree's, over every triangle.
std::optional<float> brute_force(const std::vector<Collider::Triangle>& triangles, const Ray& ray, float max) {
    // Starts at the limit and shrinks with each hit, so one comparison handles both the maximum
    // distance and the search for the nearest triangle.
    float best = max;
    bool found = false;
    for (const auto& [a, b, c] : triangles) {
        const vec3 e1 = b - a, e2 = c - a;
        const vec3 p = glm::cross(ray.dir, e2);
        const float det = glm::dot(e1, p);
        // A determinant near zero means the ray runs parallel to the triangle's plane or the
        // triangle has no area; dividing by it would give useless values. Taking the absolute
        // value lets triangles be hit from either side.
        if (std::abs(det) <= 1e-8f) continue;
        const float inv = 1.0f / det;
        const vec3 s = ray.origin - a;
        const float u = glm::dot(s, p) * inv;
        // u and v are the hit's weights along e1 and e2; inside the triangle neither is negative
        // and their sum is at most 1. Written as a negation, this test also rejects NaN.
        if (!(u >= 0.0f && u <= 1.0f)) continue;
        const vec3 q = glm::cross(s, e1);
        const float v = glm::dot(ray.dir, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = glm::dot(e2, q) * inv;
        // Drops hits behind the origin or beyond the best so far. With hits at 9, 7 and 8 in turn,
        // best goes to 9, then 7, and the 8 is skipped. As the direction has length 1, t is the
        // distance.
        if (!(t >= 0.0f && t <= best)) continue;
        best = t;
        found = true;
    }
    return found ? std::optional(best) : std::nullopt;
}

void BM_ColliderBuild(benchmark::State& state) {
    for (auto _ : state) {
        Collider collider = Collider::build(terrain().triangles);
        // Uses the result, so the compiler cannot drop the build as dead work.
        benchmark::DoNotOptimize(collider.nodes().data());
    }
    // Needs one more build, placed after the loop so that it is not timed.
    state.counters["triangles"] = double(Collider::build(terrain().triangles).triangles().size());
}

void BM_ColliderRaycast(benchmark::State& state) {
    const Collider collider = Collider::build(terrain().triangles);
    const std::vector<Ray> batch = rays(kTreeRays);
    size_t hits = 0;
    for (auto _ : state)
        for (const Ray& r : batch) hits += collider.raycast(r.origin, r.dir, 100).has_value();
    benchmark::DoNotOptimize(hits);
}

// Casts the same 4096 rays as BM_ColliderRaycast, so the gap between the two times is what going
// through the World and its actor adds.
void BM_WorldRaycast(benchmark::State& state) {
    engine::world::World world;
    const Terrain& t = terrain();
    world.models.push_back(
        {0, std::make_shared<engine::core::Model>(engine::core::Model::from_mesh(t.vertices, t.indices)), false, {}});
    engine::world::Actor actor;
    actor.solid = true;
    actor.tag = "ground";
    world.actors.push_back({0, scripting::host_object(std::move(actor))});
    (void)world.models[0].collider();  // built outside the timing
    const std::vector<Ray> batch = rays(kTreeRays);
    size_t hits = 0;
    for (auto _ : state)
        for (const Ray& r : batch) hits += world.raycast(r.origin, r.dir, 100).has_value();
    benchmark::DoNotOptimize(hits);
}

void BM_BruteForceRaycast(benchmark::State& state) {
    const std::vector<Ray> batch = rays(kBruteRays);
    size_t hits = 0;
    for (auto _ : state)
        for (const Ray& r : batch) hits += brute_force(terrain().triangles, r, 100).has_value();
    benchmark::DoNotOptimize(hits);
}

#define QUERY_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>)
QUERY_BENCH(BM_ColliderBuild);
QUERY_BENCH(BM_ColliderRaycast);
QUERY_BENCH(BM_WorldRaycast);
QUERY_BENCH(BM_BruteForceRaycast);

// The answers of the tree and of the brute-force loop must agree before their speeds mean anything.
bool same_answers() {
    // Checks on the few brute-force rays that both sides agree on hit or miss and, for hits, on a
    // distance within 1e-4. The exact triangle is not compared. `*brute` is read only after the
    // first test has shown that both have a value.
    const Collider collider = Collider::build(terrain().triangles);
    for (const Ray& r : rays(kBruteRays)) {
        const auto tree = collider.raycast(r.origin, r.dir, 100);
        const auto brute = brute_force(terrain().triangles, r, 100);
        if (tree.has_value() != brute.has_value() || (tree && std::abs(tree->distance - *brute) > 1e-4f)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Runs before the benchmarks, so a disagreement ends the program with status 1 and no timings
    // are printed.
    if (!same_answers()) {
        std::fprintf(stderr, "the tree and the brute-force loop disagree\n");
        return 1;
    }
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tree_ms = reporter.time("BM_ColliderRaycast"), world_ms = reporter.time("BM_WorldRaycast");
    const double brute_ms = reporter.time("BM_BruteForceRaycast"), build_ms = reporter.time("BM_ColliderBuild");
    std::printf("\n");
    if (build_ms > 0) std::printf("%-40s %8.1f ms\n", "tree build, 100,352 triangles", build_ms);
    // Turns the time of one batch into a rate: 4096 rays in 2 ms are 2,048,000 per second. The
    // batches differ in size, so rates can be compared where the raw times cannot. A time of zero
    // gives 0, and the line for it is left out below.
    auto per_second = [](double ms, size_t rays) { return ms > 0 ? rays / ms * 1e3 : 0.0; };
    const double tree = per_second(tree_ms, kTreeRays), world = per_second(world_ms, kTreeRays);
    const double brute = per_second(brute_ms, kBruteRays);
    if (tree > 0) std::printf("%-40s %8.2f M rays per second\n", "collider tree", tree / 1e6);
    if (world > 0) std::printf("%-40s %8.2f M rays per second\n", "World::raycast, one solid actor", world / 1e6);
    if (brute > 0) std::printf("%-40s %8.4f M rays per second\n", "brute force over every triangle", brute / 1e6);
    if (tree > 0 && brute > 0) std::printf("%-40s %8.0fx\n", "tree / brute force", tree / brute);
    benchmark::Shutdown();
    return 0;
}
