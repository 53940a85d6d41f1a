/*
 * Measures two script calls that should be cheap when repeated: spawning a model that is already
 * loaded, and passing on a texture that has not changed. Both do the expensive first call before
 * the timed loop, then report counters that show whether the cached result was reused.
 */
#include <benchmark/benchmark.h>

#include "gltf_builder.h"
#include "script_world.h"

namespace {

constexpr const char* kScript = R"(
pub fn spawn_box() { spawn("box") }
pub fn painted() { Texture::new(1024, 1024) }
pub fn pass(t) { texture(t) }
)";

// A mod with one model.
struct Fixture : ScriptWorld {
    Fixture() : ScriptWorld(kScript) {
        render_test::GltfBuilder b;
        // Three corners, nine floats: the model is a single triangle without indices, which keeps
        // the first load small.
        const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}}}}}});
        b.node({{"mesh", 0}});
        b.write_glb(folder(), "box.glb");
    }
};

void BM_SpawnCachedModel(benchmark::State& state) {
    Fixture fixture;
    fixture.call("spawn_box");  // loads the file once
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.call("spawn_box"));
        // Keeps the actor list from growing with the iteration count. The clearing runs with the
        // clock paused, so destroying 100,001 actors is not charged to a spawn.
        if (fixture.world.actors.size() > 100'000) {
            state.PauseTiming();
            fixture.world.actors.clear();
            state.ResumeTiming();
        }
    }
    state.counters["models"] = double(fixture.world.models.size());
}
BENCHMARK(BM_SpawnCachedModel)->Unit(benchmark::kMicrosecond);

void BM_TextureOfUnchangedTexture(benchmark::State& state) {
    Fixture fixture;
    const rune::Value texture = fixture.call("painted");
    // This first pass creates the world texture, so the timed calls meet one that already exists.
    fixture.call("pass", {texture});
    for (auto _ : state) benchmark::DoNotOptimize(fixture.call("pass", {texture}));
    // One world texture at its first version: the calls after the first copied nothing.
    state.counters["world_textures"] = double(fixture.world.textures.size());
    state.counters["version"] = double(fixture.world.textures.at(0).version);
}
BENCHMARK(BM_TextureOfUnchangedTexture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
