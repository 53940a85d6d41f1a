// The file-diff list with three open rows, each a 2000-line local file against an unrelated
// 2000-line server text, frame by frame after the first; beside it the same frame with the
// rows' diffs made anew every frame, as they would be without the kept diffs.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "cloud/ui/file_diff_rows.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

std::string lines(std::string_view word) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += std::string(word) + " " + std::to_string(i * 7919 % 10007) + "\n";
    return text;
}

struct Rows {
    TempFolder root;
    cloud::publish::LocalMod mod{"game", root.path(), root / "mod.rn", true, false, 1};
    cloud::publish::FileChanges changes{{}, {"a.rn", "b.rn", "c.rn"}, {}, {}};
    std::set<std::string> expanded{"a.rn", "b.rn", "c.rn"};
    std::map<std::string, std::string> texts;
    bool unchanged_open = false;
    cloud::ui::RowDiffs diffs;
    Rows() {
        for (const char* path : {"a.rn", "b.rn", "c.rn"}) {
            root.write(path, lines("local"));
            texts[path] = lines("server");
        }
    }
    void draw() {
        cloud::ui::FileDiffList list{changes, mod, expanded, unchanged_open, true, &texts, false, diffs};
        cloud::ui::file_diff_list(list);
    }
};

void run_frames(benchmark::State& state, const std::function<void()>& body) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    const auto frame = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 900});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
    gui.run({800, 900, 1, time, {}}, frame);
    for (auto _ : state) gui.run({800, 900, 1, time += 0.016, {}}, frame);
}

void BM_FileRowsFrame(benchmark::State& state) {
    Rows rows;
    run_frames(state, [&] { rows.draw(); });
}

void BM_FileRowsFrameDiffsAnew(benchmark::State& state) {
    Rows rows;
    run_frames(state, [&] {
        rows.diffs.clear();
        rows.draw();
    });
}

}  // namespace

BENCHMARK(BM_FileRowsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileRowsFrameDiffsAnew)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
