// Posing a crowd on the CPU: 1,000 skinned actors of a 65-joint skeleton, each at its own
// time in a looping clip that moves every joint, plus a cross-fade on a tenth of them. The
// frame budget for this is 2 ms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "crowd_model.h"
#include "render/model.h"

namespace {

constexpr int kActors = 1000;
using bench_support::crowd_model;

void PoseCrowd(benchmark::State& state) {
    const render::Model model = crowd_model();
    float frame_time = 0.0f;
    size_t matrices = 0;
    for (auto _ : state) {
        frame_time += 1.0f / 60.0f;
        for (int actor = 0; actor < kActors; ++actor) {
            const float t = std::fmod(frame_time + float(actor) * 0.013f, 1.0f);
            std::optional<render::CrossFade> fade;
            if (actor % 10 == 0) fade = render::CrossFade{1, t};
            const render::SkeletonPose pose = model.skeleton_pose(0, t, fade, 0.5f, {}, {}, {}, {}, {});
            matrices += pose.joint_matrices.size();
            benchmark::DoNotOptimize(pose.joint_matrices.data());
        }
    }
    state.counters["actors"] = kActors;
    state.counters["joints"] = double(matrices) / double(state.iterations()) / kActors;
}
BENCHMARK(PoseCrowd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
