// One frame's CPU work between the World and the GPU at 1280x720: the World sync and the
// recording of the shadow and scene passes, for 500 skinned actors of a 65-joint skeleton, an
// animated set of 2,000 instances of it and a 1024x1024 texture repainted every frame.
// "sync_ms" and "record_ms" are the two parts; "posing_ms" is the time of posing the skeletons
// (the same calls the sync makes, timed on their own) and "rest_ms" all the rest, whose goal is
// 3 ms, each the median of the timed frames. "objects_per_frame" counts the textures and
// buffers made per frame: the repainted texture is one, and a steady scene must make none,
// which the run checks; "transfer_buffers_per_frame" must be 0 in both, the uploads going
// through the device's kept transfer buffer.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "crowd_model.h"
#include "engine/world/api/object_types.h"
#include "engine/world/native_handles.h"
#include "render/scene_renderer.h"
#include "scripting/context.h"

using namespace render;

using namespace engine::core;

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int kActors = 500;
constexpr size_t kInstances = 2000;
constexpr uint32_t kTextureSide = 1024;

struct Gpu {
    SDL_Window* window = nullptr;
    std::unique_ptr<GpuDevice> device;
    std::optional<GpuTexture> target;
};

Gpu& gpu() {
    static Gpu g = [] {
        Gpu made;
        if (!SDL_Init(SDL_INIT_VIDEO)) return made;
        made.window = SDL_CreateWindow("world sync bench", 64, 64, SDL_WINDOW_HIDDEN);
        auto device = GpuDevice::create(made.window);
        if (!device) {
            std::fprintf(stderr, "%s\n", device.error().c_str());
            return made;
        }
        made.device = std::make_unique<GpuDevice>(std::move(*device));
        made.target = *made.device->create_texture(kWidth, kHeight, made.device->swapchain_format(),
                                                   kUsageSampler | kUsageColorTarget, false, false);
        return made;
    }();
    return g;
}

// The crowd skeleton with a small box skinned to every joint in turn.
Model skinned_crowd() {
    Model model = bench_support::crowd_model();
    ModelPrimitive box;
    for (uint32_t j = 0; j < bench_support::kJoints; ++j)
        for (int corner = 0; corner < 8; ++corner) {
            Vertex v;
            v.position = glm::vec3(corner & 1 ? 0.05f : -0.05f, float(j) * 0.03f + (corner & 2 ? 0.03f : 0.0f),
                                   corner & 4 ? 0.05f : -0.05f);
            v.joints = {float(j), 0, 0, 0};
            box.vertices.push_back(v);
        }
    const uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    for (uint32_t j = 0; j < bench_support::kJoints; ++j)
        for (uint32_t i : faces) box.indices.push_back(j * 8 + i);
    box.skinned = true;
    box.metallic = 0;
    box.roughness = 0.7f;
    model.primitives.push_back(std::move(box));
    return model;
}

struct Scene {
    engine::world::World world;
    SceneView camera;
    std::vector<rune::Value> actors;
    rune::Value set;
};

void fill(Scene& s) {
    auto& world = s.world;
    world.lighting.sun_color = {1, 0.95f, 0.9f, 3};
    world.lighting.sky_color = {0.5f, 0.7f, 1, 0.5f};
    world.lighting.sun_direction = {0.4f, 1, 0.6f};
    world.models.push_back({0, std::make_shared<const Model>(skinned_crowd()), false, {}});
    const Model& model = *world.models[0].model;
    for (int i = 0; i < kActors; ++i) {
        engine::world::Actor actor = engine::world::Actor::make(++world.next_id, 0, model);
        actor.x = float(i % 25) - 12;
        actor.z = -float(i / 25);
        actor.time = 0.013 * i;
        s.actors.push_back(scripting::host_object(std::move(actor)));
        world.actors.push_back({0, s.actors.back()});
    }
    engine::world::Instances set;
    set.id = ++world.next_id;
    set.model = 0;
    for (const AnimationClip& clip : model.clips) set.clips.push_back({clip.name, clip.duration});
    for (size_t i = 0; i < kInstances; ++i) {
        set.data.insert(set.data.end(), {float(i % 50) - 25, 0, -20 - float(i / 50), 0, 0.5f, 1, 1, 1});
        set.anim.push_back({float(i % 2), 0.007f * float(i), 1});
    }
    s.set = scripting::host_object(std::move(set));
    world.instance_sets.push_back({0, s.set});
    world.textures.push_back({0, std::vector<uint8_t>(size_t(kTextureSide) * kTextureSide * 4, 128), kTextureSide,
                              kTextureSide, false, 1, {}});
    s.camera.eye = {0, 8, 10};
    s.camera.look_at = {0, 0, -15};
    s.camera.view_proj = glm::perspectiveRH_ZO(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 200.0f) *
                         glm::lookAtRH(s.camera.eye, s.camera.look_at, {0, 1, 0});
}

// Moves every clip on by a frame; with `repaint`, the texture gets new pixels.
void advance(Scene& s, bool repaint, uint8_t shade) {
    for (const rune::Value& value : s.actors) {
        auto actor = *engine::world::write_object<engine::world::Actor>(value);
        actor->time = std::fmod(actor->time + 1.0 / 60.0, 1.0);
    }
    auto set = *engine::world::write_object<engine::world::Instances>(s.set);
    for (auto& anim : set->anim) anim.time = std::fmod(anim.time + 1.0f / 60.0f, 1.0f);
    if (repaint) {
        auto& texture = s.world.textures[0];
        std::fill(texture.pixels.begin(), texture.pixels.end(), shade);
        ++texture.version;
    }
}

// This thread's CPU time: the machine runs other work, and time spent waiting for a core is
// no part of the sync's cost.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The skeleton poses the sync computes, timed on their own, into one kept result as the sync
// poses them.
double posing_seconds(const Scene& s) {
    const Model& model = *s.world.models[0].model;
    SkeletonPose pose;
    const double start = thread_seconds();
    for (const rune::Value& value : s.actors) {
        const auto actor = *engine::world::read_object<engine::world::Actor>(value);
        model.skeleton_pose(0, float(actor->time), std::nullopt, 1, {}, {}, {}, {}, {}, pose);
        benchmark::DoNotOptimize(pose.joint_matrices.data());
    }
    const auto set = *engine::world::read_object<engine::world::Instances>(s.set);
    std::vector<glm::mat4> row(model.joint_count());
    for (const auto& anim : set->anim) {
        model.clip_joint_matrices(uint32_t(anim.clip), anim.time, pose.node_matrices, row);
        benchmark::DoNotOptimize(row.data());
    }
    return thread_seconds() - start;
}

// The middle of the frames' figures: a frame that another process slowed moves it little.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void run_frames(benchmark::State& state, bool repaint) {
    Gpu& g = gpu();
    if (!g.device) {
        state.SkipWithError("no GPU device");
        return;
    }
    auto made = SceneRenderer::create(*g.device);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    SceneRenderer& renderer = *made;
    Scene scene;
    fill(scene);
    if (!renderer.sync_world(*g.device, scene.world)) return state.SkipWithError("first sync failed");
    (void)renderer.update_targets(*g.device, kWidth, kHeight);
    // One whole frame before the timed ones: the first one's uploads are flushed and the
    // staging area and the kept lists reach their size, which the later frames only reuse.
    const auto frame = [&](bool timed, double& sync, double& record, uint64_t& made, uint64_t& transfers) {
        const GpuObjectCounts before = g.device->object_counts();
        const double start = thread_seconds();
        const auto synced = renderer.sync_world(*g.device, scene.world);
        const double synced_at = thread_seconds();
        // The copy pass is the device's work, not the sync's or the recording's.
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(g.device->handle());
        (void)g.device->flush_uploads(cmd);
        const double recording = thread_seconds();
        const auto done = renderer.render(*g.device, cmd, g.target->handle(), kWidth, kHeight,
                                          {0, 0, kWidth, kHeight}, scene.world, scene.camera);
        const double recorded = thread_seconds();
        if (timed) {
            sync += synced_at - start;
            record += recorded - recording;
            const GpuObjectCounts after = g.device->object_counts();
            made += (after.textures_made - before.textures_made) + (after.buffers_made - before.buffers_made);
            transfers += after.transfer_buffers_made - before.transfer_buffers_made;
        }
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        SDL_WaitForGPUFences(g.device->handle(), true, &fence, 1);
        SDL_ReleaseGPUFence(g.device->handle(), fence);
        return synced && done;
    };

    std::vector<double> syncs, records, posings, rests;
    uint64_t made_objects = 0, made_transfers = 0;
    uint8_t shade = 0;
    advance(scene, repaint, ++shade);
    double sync = 0, record = 0;
    if (!frame(false, sync, record, made_objects, made_transfers)) return state.SkipWithError("warm-up frame failed");
    for (auto _ : state) {
        advance(scene, repaint, ++shade);
        sync = record = 0;
        if (!frame(true, sync, record, made_objects, made_transfers)) state.SkipWithError("frame failed");
        state.PauseTiming();
        const double posing = posing_seconds(scene);
        state.ResumeTiming();
        syncs.push_back(sync);
        records.push_back(record);
        posings.push_back(posing);
        rests.push_back(sync + record - posing);
    }
    const double frames = double(state.iterations());
    state.counters["sync_ms"] = median(syncs) * 1000;
    state.counters["record_ms"] = median(records) * 1000;
    state.counters["posing_ms"] = median(posings) * 1000;
    state.counters["rest_ms"] = median(rests) * 1000;
    state.counters["objects_per_frame"] = double(made_objects) / frames;
    state.counters["transfer_buffers_per_frame"] = double(made_transfers) / frames;
    if (!repaint && made_objects != 0) state.SkipWithError("a steady scene made GPU objects from frame to frame");
    if (made_transfers != 0) state.SkipWithError("a frame made a transfer buffer once warmed up");
}

void BM_RepaintedTexture(benchmark::State& state) { run_frames(state, true); }
void BM_SteadyScene(benchmark::State& state) { run_frames(state, false); }

// Each frame takes seconds of the software driver's time; nine give a median that a few
// disturbed frames do not move.
BENCHMARK(BM_RepaintedTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_SteadyScene)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
