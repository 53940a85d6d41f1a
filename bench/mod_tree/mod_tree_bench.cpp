// A headless GUI frame of the editor's mods tree, fully unfolded: 300 mods (100 top-level, 100
// in each of two namespaces) of 50 files each in four nested folders, 15,600 rows in all.
// Peer: the same number of bare tree rows with fixed labels, the least a frame of that many
// rows costs; the ratio is what the tree's own work (filters, labels, fold states) adds.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/mod_tree.h"
#include "editor/widgets.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "gui_frame.h"
#include "scripting/mods.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMods = 300, kFolders = 4, kFilesPerFolder = 10, kTopFiles = 9;

std::string mod_name(int i) {
    const std::string name = "mod_" + std::to_string(i);
    return i < 100 ? name : (i < 200 ? "@studio/" : "@arcade/") + name;
}

// A chain of four folders, ten files in each, beside mod.rn and eight more files.
std::vector<editor::DirEntry> contents(const fs::path& folder, fs::path& deepest) {
    std::vector<editor::DirEntry> top;
    std::vector<editor::DirEntry>* level = &top;
    fs::path at = folder;
    for (int depth = 0; depth < kFolders; ++depth) {
        at /= "part" + std::to_string(depth);
        level->push_back({at, at.filename().string(), std::vector<editor::DirEntry>{}});
        std::vector<editor::DirEntry>& children = *level->back().children;
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const fs::path file = at / ("file_" + std::to_string(f) + ".rn");
            children.push_back({file, file.filename().string(), std::nullopt});
        }
        deepest = children.back().path;
        level = &children;
    }
    top.push_back({folder / "mod.rn", "mod.rn", std::nullopt});
    for (int f = 1; f < kTopFiles; ++f) top.push_back({folder / ("top_" + std::to_string(f) + ".rn"), "top_" + std::to_string(f) + ".rn", std::nullopt});
    // Folders first, then files: the order the editor's listing gives.
    std::rotate(top.begin(), top.begin() + 1, top.end());
    return top;
}

void BM_ModTreeFrame(benchmark::State& state) {
    const TempFolder root;
    std::filesystem::create_directories(root / "mods");
    auto runner = scripting::ModRunner::create(root / "mods");
    if (!runner) return state.SkipWithError(runner.error().c_str());
    engine::world::World world;
    editor::Editor editor{root / "mods"};
    std::vector<fs::path> deepest(kMods);
    for (int i = 0; i < kMods; ++i) {
        const fs::path folder = root / "mods" / mod_name(i);
        editor.mods_list.push_back({mod_name(i), folder, folder / "mod.rn", true, i % 7 != 0, true, contents(folder, deepest[i])});
    }
    editor.last_disk_check = editor::Clock::now() + std::chrono::hours(1);  // the lists stay as built
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    auto body = [&] { in_window("tree", 320, [&] { editor::tree::mod_tree(editor, *runner, world); }); };
    // Each mod's deepest file, made the active tab in turn, unfolds its namespace, mod and folders.
    editor.tabs.push_back({});
    for (const fs::path& file : deepest) {
        editor.tabs[0].path = file;
        gui.run(frame_input(time += 0.016), body);
    }
    // Every folder of every mod is open: each shows its last file.
    gui.set_accessibility_output(true);
    const ui::gui::GuiFrameOutput shown = gui.run(frame_input(time += 0.016), body);
    std::size_t last_files = 0;
    for (const auto& [id, node] : shown.accessibility->nodes) last_files += node.label == "file_9.rn";
    if (last_files != std::size_t(kMods * kFolders)) return state.SkipWithError("the tree is not fully unfolded");
    gui.set_accessibility_output(false);
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

void BM_ModTreeFramePeer(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const int rows = kMods * (1 + kFolders * (1 + kFilesPerFolder) + kTopFiles) + 2;
    const editor::widgets::RowLabel label{"file_0.rn", std::nullopt, false};
    double time = 0;
    auto body = [&] {
        in_window("tree", 320, [&] {
            if (ImGui::BeginChild("list", {0, 0}))
                for (int i = 0; i < rows; ++i) editor::widgets::tree_rows(2, false, editor::widgets::kLeaf, label);
            ImGui::EndChild();
        });
    };
    gui.run(frame_input(time += 0.016), body);
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

BENCHMARK(BM_ModTreeFrame)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<5>);
BENCHMARK(BM_ModTreeFramePeer)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<5>);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.print_ratio("BM_ModTreeFrame", "BM_ModTreeFramePeer", "mods tree frame / bare rows");
    benchmark::Shutdown();
    return 0;
}
