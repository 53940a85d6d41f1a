#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/world/script_access.h"
#include "gltf_builder.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "rune/budget.h"
#include "scripting/context.h"

namespace {

namespace fs = std::filesystem;
using engine::world::World;

constexpr const char* kScript = R"(
pub fn spawn_box() { spawn("box") }
pub fn painted() { Texture::new(1024, 1024) }
pub fn pass(t) { texture(t) }
)";

fs::path temp_folder() {
    std::string pattern = (fs::temp_directory_path() / "morvic-bench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// A mod folder with one model and the script compiled against the app's context.
struct Fixture {
    fs::path mods = temp_folder();
    World world;
    mod_runtime::CompiledMod compiled;

    ~Fixture() { fs::remove_all(mods); }
    Fixture() {
        render_test::GltfBuilder b;
        const int pos = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        b.mesh({{"primitives", {{{"attributes", {{"POSITION", pos}}}}}}});
        b.node({{"mesh", 0}});
        fs::create_directories(mods / "bench");
        b.write_glb(mods / "bench", "box.glb");
        world.folders.mods = mods;
        world.folders.running_parent = mods;
        world.folders.running_mod = mods / "bench";
        auto context = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        compiled = std::move(*mod_runtime::compile(*context, mod_runtime::add_source("main", kScript, std::nullopt), nullptr));
    }
    rune::Value call(std::string_view f, std::vector<rune::Value> args = {}) {
        auto result = engine::world::with_lent_world(world, [&] { return compiled.vm->call_path(f, std::move(args)); });
        if (!result) std::abort();
        return *result;
    }
};

void BM_SpawnCachedModel(benchmark::State& state) {
    Fixture fixture;
    fixture.call("spawn_box");  // loads the file once
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.call("spawn_box"));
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
    fixture.call("pass", {texture});
    for (auto _ : state) benchmark::DoNotOptimize(fixture.call("pass", {texture}));
    // One world texture at its first version: the calls after the first copied nothing.
    state.counters["world_textures"] = double(fixture.world.textures.size());
    state.counters["version"] = double(fixture.world.textures.at(0).version);
}
BENCHMARK(BM_TextureOfUnchangedTexture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
