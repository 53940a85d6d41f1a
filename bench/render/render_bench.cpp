// Frames of the 3D view at 1280x720: an empty World and 100 or 1,000 lit cubes. "fps" counts whole
// frames (recording, GPU work and the wait for it); "renderer_cpu_ms" is the time spent
// recording the frame's passes on the CPU.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "engine/core/model.h"
#include "engine/world/api/object_types.h"
#include "render/scene_renderer.h"
#include "scripting/context.h"

using namespace render;

using namespace engine::core;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// Members are destroyed from last to first, so the target and the renderer go before the device
// they were made with. Keep this order when adding one.
struct Gpu {
    SDL_Window* window = nullptr;
    std::unique_ptr<GpuDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
    std::optional<GpuTexture> target;
};

// Made on the first call and shared by all benchmarks. When a step fails it returns what it has so
// far, with a null renderer, which is what run_frames checks.
Gpu& gpu() {
    static Gpu g = [] {
        Gpu made;
        if (!SDL_Init(SDL_INIT_VIDEO)) return made;
        made.window = SDL_CreateWindow("render bench", 64, 64, SDL_WINDOW_HIDDEN);
        auto device = GpuDevice::create(made.window);
        if (!device) {
            std::fprintf(stderr, "%s\n", device.error().c_str());
            return made;
        }
        // The device moves to its final place on the heap before the renderer is created from it,
        // so a reference to it stays good when the struct itself is moved.
        made.device = std::make_unique<GpuDevice>(std::move(*device));
        auto renderer = SceneRenderer::create(*made.device);
        if (!renderer) return made;
        made.renderer = std::make_unique<SceneRenderer>(std::move(*renderer));
        // Frames are drawn into this texture at full size, not into the hidden 64x64 window, which
        // serves only to create the device.
        made.target = *made.device->create_texture(kWidth, kHeight, made.device->swapchain_format(),
                                                   kUsageSampler | kUsageColorTarget, false, false);
        return made;
    }();
    return g;
}

void add_cube_model(SceneRenderer& renderer, GpuDevice& device) {
    std::vector<Vertex> vertices;
    for (int i = 0; i < 8; ++i) {
        Vertex v;
        // The three bits of i choose the signs of x, y and z: i = 5 (binary 101) gives (0.5, -0.5,
        // 0.5). The result is a cube of edge 1 around the origin.
        v.position = {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
        vertices.push_back(v);
    }
    // Two triangles for each face, counter-clockwise seen from outside. Keep that winding when
    // changing an entry, or the triangle faces inwards.
    std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    Model model = Model::from_mesh(std::move(vertices), std::move(indices));
    model.primitives[0].metallic = 0.0f;
    model.primitives[0].roughness = 0.6f;
    // The renderer outlives a single run, so without this every run would leave one more cube in
    // the cache.
    renderer.model_cache.clear();
    renderer.model_cache.emplace_back(GpuModel{*device.upload_model_meshes(model.primitives), {}});
}

void run_frames(benchmark::State& state, int cubes) {
    Gpu& g = gpu();
    // SkipWithError only marks the run as failed and does not leave the function, so the return
    // keeps the null renderer from being used.
    if (!g.renderer) {
        state.SkipWithError("no GPU device");
        return;
    }
    add_cube_model(*g.renderer, *g.device);
    engine::world::World world;
    world.lighting.sun_color = {1, 0.95f, 0.9f, 3};
    world.lighting.sky_color = {0.5f, 0.7f, 1, 0.5f};
    world.lighting.ground_color = {0.4f, 0.35f, 0.3f, 0.3f};
    world.lighting.sun_direction = {0.4f, 1, 0.6f};
    world.bloom_strength = 0.3f;
    world.ssao_strength = 1;
    // Poses of an earlier run's actors would otherwise stay, such as 1,000 of them in a run with
    // fewer cubes.
    g.renderer->pose_cache.clear();
    for (int i = 0; i < cubes; ++i) {
        engine::world::Actor actor;
        actor.id = uint64_t(i + 1);
        world.actors.push_back({0, scripting::host_object(std::move(actor))});
        ActorPose pose;
        pose.node_matrices = {glm::mat4(1)};
        // Rows of 40, each 1.5 further back, by whole-number division. Cube 85 is column 5 of row
        // 2, at x = -15 and z = -3; a height of 0.5 puts its underside at 0.
        pose.model_matrix = glm::translate(glm::mat4(1), {float(i % 40) - 20, 0.5f, float(i / 40) * -1.5f});
        // The key has to equal the actor's id above, which counts from 1.
        g.renderer->pose_cache[uint64_t(i + 1)] = pose;
    }
    SceneView camera;
    camera.eye = {0, 12, 14};
    camera.look_at = {0, 0, -12};
    // The ZO form maps depth to 0..1, the range SDL's GPU API uses, where OpenGL's is -1..1.
    camera.view_proj = glm::perspectiveRH_ZO(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 200.0f) *
                       glm::lookAtRH(camera.eye, camera.look_at, {0, 1, 0});
    double cpu_seconds = 0;
    for (auto _ : state) {
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(g.device->handle());
        (void)g.device->flush_uploads(cmd);
        // The clock covers the render call alone: uploads are recorded before it starts, and the
        // submit and the wait come after it stops.
        const auto start = std::chrono::steady_clock::now();
        auto done = g.renderer->render(*g.device, cmd, g.target->handle(), kWidth, kHeight, {0, 0, kWidth, kHeight},
                                       world, camera);
        cpu_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!done) state.SkipWithError(done.error().c_str());
        // The command buffer is submitted even after a failed render, as SDL wants each acquired
        // one submitted or cancelled. Waiting on the fence puts the GPU's work inside the
        // iteration and keeps frames from piling up.
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        SDL_WaitForGPUFences(g.device->handle(), true, &fence, 1);
        SDL_ReleaseGPUFence(g.device->handle(), fence);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["renderer_cpu_ms"] = cpu_seconds * 1000 / double(state.iterations());
}

void BM_EmptyWorld(benchmark::State& state) { run_frames(state, 0); }
void BM_LitCubes(benchmark::State& state) { run_frames(state, int(state.range(0))); }

// Real time is needed because the thread sleeps while it waits for the GPU; CPU time would miss
// that and make the fps rate too high.
BENCHMARK(BM_EmptyWorld)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LitCubes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
