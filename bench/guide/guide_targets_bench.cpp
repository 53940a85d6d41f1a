// `guide::targets` called from a built-in mod's script, as a guide mod may call it every frame,
// over two open screens of 1,000 laid-out elements each (buttons, headings and texts), beside
// a native walk over the same elements that only counts those a target list would keep: the
// ratio is what the selectors, the sort and the script objects add to the walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/world/api/object_types.h"
#include "engine/world/guide_targets.h"
#include "engine/world/native_handles.h"
#include "engine/world/ui_objects.h"
#include "fastest_run_reporter.h"
#include "rune/budget.h"
#include "script_world.h"
#include "scripting/context.h"

namespace {

using engine::world::Element;

constexpr int kScreens = 2, kElements = 1000;

// A root column and 999 children in rows of three: a button with an id, a labelled heading
// and a plain text; each has the box a layout would have written.
rune::Value screen_root(int screen) {
    Element root = engine::world::new_element("column", "");
    root.width = 1280, root.height = 720;
    for (int i = 1; i < kElements; ++i) {
        Element e = engine::world::new_element(i % 3 == 0 ? "button" : i % 3 == 1 ? "heading" : "text",
                                               "Item " + std::to_string(screen) + "." + std::to_string(i));
        if (i % 3 == 0) e.id = "button_" + std::to_string(i);
        if (i % 3 == 1) e.label = "Heading " + std::to_string(i);
        e.x = 10, e.y = 20.0 * i, e.width = 200, e.height = 18;
        root.children.push_back(*rune::Shared<Element>::from(scripting::host_object(std::move(e))));
    }
    return scripting::host_object(std::move(root));
}

void open_screens(engine::world::World& world) {
    for (int s = 0; s < kScreens; ++s) {
        engine::world::Screen screen;
        screen.open = true;
        screen.root = screen_root(s);
        world.screens.push_back({"screen" + std::to_string(s), 0, *rune::Shared<engine::world::Screen>::from(
                                                                    scripting::host_object(std::move(screen)))});
    }
}

int64_t script_count = -1, native_count = -2;

void BM_GuideTargetsFromScript(benchmark::State& state) {
    ScriptWorld script("pub fn count() { guide::targets().len() }");
    script.world.folders.running_parent = script.mods / "@morvic";
    open_screens(script.world);
    rune::budget::Scope budget(rune::budget::kUnlimited);
    for (auto _ : state) script_count = script.call("count").as_i64();
}

// The same list without the script call and the script objects.
void BM_GuideTargetList(benchmark::State& state) {
    engine::world::World world;
    open_screens(world);
    for (auto _ : state) benchmark::DoNotOptimize(engine::world::all_guide_targets(world));
}

// Only the ids and clickable tags count, as in the target list; nothing is copied.
void BM_NativeElementWalk(benchmark::State& state) {
    engine::world::World world;
    open_screens(world);
    for (auto _ : state) {
        int64_t kept = 0;
        for (const auto& entry : world.screens) {
            const auto screen = engine::world::read_object<engine::world::Screen>(entry.screen.value());
            const auto root = engine::world::read_object<Element>((*screen)->root);
            for (const auto& child : (*root)->children) {
                const auto e = child.try_read();
                kept += e && (*e)->visible && (!(*e)->id.empty() || (*e)->tag == "button") && (*e)->width > 0 &&
                        (*e)->height > 0;
            }
        }
        benchmark::DoNotOptimize(native_count = kept);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_GuideTargetsFromScript", BM_GuideTargetsFromScript),
                        benchmark::RegisterBenchmark("BM_GuideTargetList", BM_GuideTargetList),
                        benchmark::RegisterBenchmark("BM_NativeElementWalk", BM_NativeElementWalk)})
        bench->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (script_count >= 0 && native_count >= 0 && script_count != native_count)
        std::printf("checksums differ: %lld targets from the script, %lld kept natively\n", (long long)script_count,
                    (long long)native_count);
    if (const double us = reporter.time("BM_GuideTargetsFromScript"); us > 0)
        std::printf("\n%-40s %.3f ms per call (goal under 1 ms)\n", "guide::targets, 2 x 1,000 elements", us / 1e3);
    reporter.print_ratio("BM_GuideTargetsFromScript", "BM_NativeElementWalk", "targets / walk");
    benchmark::Shutdown();
}
