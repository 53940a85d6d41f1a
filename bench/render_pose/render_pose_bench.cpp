// Posing a crowd on the CPU: 1,000 skinned actors of a 65-joint skeleton, each at its own
// time in a looping clip that moves every joint, plus a cross-fade on a tenth of them; the
// frame budget for this is 2 ms. Again with two IK chains and a look-at on every actor, and
// each beside its peer, the plain posing that the tests check the renderer's against (compare
// the ratio). Last, `bone_pos` calls from a script on a 65-joint actor, per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "crowd_model.h"
#include "engine/core/model.h"
#include "engine/world/actor.h"
#include "engine/world/api/object_types.h"
#include "fastest_run_reporter.h"
#include "reference_pose.h"
#include "script_world.h"
#include "scripting/context.h"

namespace {

constexpr int kActors = 1000;
using bench_support::crowd_model;

// The crowd skeleton with a body's names: the spine's top two joints are the neck and head,
// and the first two limbs are arms with their upper, lower and hand joints.
engine::core::Model named_crowd() {
    engine::core::Model m = crowd_model();
    const std::pair<uint32_t, const char*> names[] = {{3, "neck"},         {4, "head"},     {5, "LeftArm"},
                                                      {6, "LeftForeArm"},  {7, "LeftHand"}, {20, "RightArm"},
                                                      {21, "RightForeArm"}, {22, "RightHand"}};
    for (const auto& [node, name] : names) m.nodes[node].name = name;
    return m;
}

struct Inputs {
    engine::core::LookAtTarget look;
    std::vector<engine::core::IkChain> chains;
};

Inputs reaching_and_looking(int actor, float t) {
    const float s = std::sin(6.28318f * t + float(actor));
    return {{true, {s, 1.2f, 1.0f}, 1.0f},
            {{"LeftArm", "LeftForeArm", "LeftHand", {0.3f + 0.1f * s, 0.5f, 0.2f}, {0, -1, -0.45f}, 1.0f},
             {"RightArm", "RightForeArm", "RightHand", {-0.3f, 0.4f + 0.1f * s, 0.2f}, {0, -1, -0.45f}, 0.6f}}};
}

template <bool Plain, bool Procedural>
void PoseCrowd(benchmark::State& state) {
    const engine::core::Model model = Procedural ? named_crowd() : crowd_model();
    float frame_time = 0.0f;
    size_t matrices = 0;
    engine::core::SkeletonPose pose;
    for (auto _ : state) {
        frame_time += 1.0f / 60.0f;
        for (int actor = 0; actor < kActors; ++actor) {
            const float t = std::fmod(frame_time + float(actor) * 0.013f, 1.0f);
            std::optional<engine::core::CrossFade> fade;
            if (actor % 10 == 0) fade = engine::core::CrossFade{1, t};
            const Inputs in = Procedural ? reaching_and_looking(actor, t) : Inputs{};
            if constexpr (Plain)
                pose = render_test::reference_skeleton_pose(model, 0, t, fade, 0.5f, {}, {}, {}, in.look, in.chains);
            else
                model.skeleton_pose(0, t, fade, 0.5f, {}, {}, {}, in.look, in.chains, pose);
            matrices += pose.joint_matrices.size();
            benchmark::DoNotOptimize(pose.joint_matrices.data());
        }
    }
    state.counters["actors"] = kActors;
    state.counters["joints"] = double(matrices) / double(state.iterations()) / kActors;
}
BENCHMARK(PoseCrowd<false, false>)->Name("PoseCrowd")->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
BENCHMARK(PoseCrowd<true, false>)->Name("PoseCrowd/plain_peer")->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
BENCHMARK(PoseCrowd<false, true>)->Name("PoseCrowdReachingAndLooking")->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
BENCHMARK(PoseCrowd<true, true>)
    ->Name("PoseCrowdReachingAndLooking/plain_peer")
    ->Unit(benchmark::kMillisecond)
    ->Apply(keep_fastest<3>);

constexpr const char* kBonePosScript = R"(
pub fn probe(actor) {
    let found = 0;
    for i in 0..1000 {
        if let Some(p) = actor.bone_pos("joint40") { found += 1; }
    }
    found
}
)";

// One script call asks for a bone's position 1,000 times; the counter is calls per second.
void BonePos(benchmark::State& state) {
    ScriptWorld fixture(kBonePosScript);
    auto& world = fixture.world;
    world.models.push_back({0, std::make_shared<const engine::core::Model>(crowd_model()), false, {}});
    engine::world::Actor made = engine::world::Actor::make(++world.next_id, 0, *world.models[0].model);
    made.time = 0.4;
    made.prev = std::pair<std::size_t, double>{1, 0.2};
    made.blend = 0.5;
    const rune::Value actor = scripting::host_object(std::move(made));
    world.actors.push_back({0, actor});
    int64_t calls = 0;
    for (auto _ : state) {
        const int64_t found = fixture.call("probe", {actor}).as_i64();
        if (found != 1000) state.SkipWithError("bone_pos found no bone");
        calls += found;
    }
    state.counters["calls_per_second"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BonePos)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);

}  // namespace

// Times are each benchmark's fastest run in CPU time: other builds share the machine.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double ms = reporter.time("PoseCrowd"); ms > 0)
        std::printf("%-40s %.2f ms (goal 2 ms)\n", "a frame of the crowd's posing", ms);
    reporter.print_ratio("PoseCrowd", "PoseCrowd/plain_peer", "posing / plain posing");
    reporter.print_ratio("PoseCrowdReachingAndLooking", "PoseCrowdReachingAndLooking/plain_peer",
                         "with IK and look-at / plain");
    reporter.print_ratio("PoseCrowdReachingAndLooking", "PoseCrowd", "with IK and look-at / without");
    if (const double ms = reporter.time("BonePos"); ms > 0)
        std::printf("%-40s %.0f calls/s\n", "bone_pos", 1000 * 1000 / ms);
    benchmark::Shutdown();
}
