// The editor's exchange with the World in a frame where nothing changes: 20 open tabs, the
// active one 1 MiB. Goal: under 0.2 ms. The peer copies the active tab's text once, which is
// what the exchange would cost if it handed the file to the World again every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "editor/editor.h"
#include "engine/world/world.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
    fs::path root;
    engine::world::World world;
    std::unique_ptr<editor::Editor> editor;

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "morvic-bench-XXXXXX").string();
        root = mkdtemp(pattern.data());
        world.folders.mods = root / "mods";
        world.folders.saves = root / "saves";
        editor = std::make_unique<editor::Editor>(world.folders.mods);
        for (int i = 0; i < 20; ++i) {
            const fs::path file = world.folders.mods / "game" / ("file" + std::to_string(i) + ".rn");
            const std::string text = i == 19 ? std::string(editor::Editor::kMaxEditableBytes, 'x') : "fn f() {}\n";
            (void)base::write_file_creating_folders(file, text);
            editor->open_file(file);
            editor->tabs.back().preview = false;
        }
        world.context_request = "bench";
        editor->sync_with_world(world);
    }
    ~Setup() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void BM_SyncWithWorld(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) setup.editor->sync_with_world(setup.world);
    state.counters["tabs"] = static_cast<double>(setup.editor->tabs.size());
}
BENCHMARK(BM_SyncWithWorld)->Unit(benchmark::kMicrosecond);

void BM_CopyActiveText(benchmark::State& state) {
    const std::string text(editor::Editor::kMaxEditableBytes, 'x');
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyActiveText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
