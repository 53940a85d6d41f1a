// The code panel's find bar and proposal review, each beside a peer:
// BM_FindBarFrame is a headless GUI frame of the code panel over a 1 MiB file with the find bar
// open on a query with 10,000 matches: the matches, the current match, the bar and the code view
// with the matches in view painted (peer: the same frame with the bar closed). BM_ReviewFirstFrame is the
// first frame of a review of a 20,000-line proposal, the diff computed (peer: the line diff
// alone); BM_ReviewLaterFrame a later frame, the diff reused (peer: a 20-line review).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/code_panel.h"
#include "editor/editor.h"
#include "editor/find.h"
#include "editor/highlight.h"
#include "editor/proposal_review.h"
#include "gui_frame.h"
#include "scripting/mods.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"

namespace {

namespace fs = std::filesystem;

// A 1 MiB script in which "target" occurs 10,000 times.
const std::string& big_script() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < (1u << 20); ++i)
            out += i < 10'000 ? "    let target_" + std::to_string(i) + " = spawn(\"crate\", " + std::to_string(i) +
                                    ");            // " + std::string(40, '-') + "\n"
                              : "    // " + std::string(90, '=') + "\n";
        return out;
    }();
    return text;
}

std::string lines(int count, int changed_every) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "    let value_" + std::to_string(i) + " = " + std::to_string(changed_every && i % changed_every == 0 ? -i : i) +
               ";\n";
    return out;
}

// A mods folder of the run's own, removed at its end.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "morvic-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
        fs::create_directories(path / "mods");
    }
    ~ScratchFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& scratch_folder() {
    static const ScratchFolder folder;
    return folder.path;
}

editor::EditorTab tab_of(const fs::path& path, const std::string& text) {
    editor::EditorTab tab;
    tab.path = path;
    tab.text = tab.saved_text = text;
    return tab;
}

void find_frame(benchmark::State& state, bool bar_open) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::Editor editor{scratch_folder() / "mods"};
    scripting::ModRunner runner = std::move(*scripting::ModRunner::create(scratch_folder() / "mods"));
    editor.tabs.push_back(tab_of(scratch_folder() / "mods/big.rn", big_script()));
    ui::gui::focus_text_edit(gui, editor::code_panel::code_edit_id(editor.tabs[0]));
    if (bar_open) {
        editor.code_edit.open_find(false, "target");
        editor.code_edit.find->focus_request = false;
    }
    double time = 0;
    auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 720});
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        editor::code_panel::code_panel_ui(editor, runner, std::nullopt, 0, true);
        ImGui::End();
    };
    gui.run(frame_input(time), body);  // lays the text out once
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
    const std::size_t matches = bar_open ? editor::code_edit::find_matches(big_script(), "target", false, false).size() : 0;
    if (bar_open && matches != editor::code_edit::kMaxMatches) state.SkipWithError("expected 10,000 matches");
    state.counters["matches"] = double(matches);
}

void BM_FindBarFrame(benchmark::State& state) { find_frame(state, true); }
void BM_FindBarFramePeer(benchmark::State& state) { find_frame(state, false); }

struct ReviewScene {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::Editor editor{scratch_folder() / "mods"};
    std::unique_ptr<scripting::ModRunner> runner;
    double time = 0;

    ReviewScene(std::string old_text, std::string proposed) {
        runner = std::make_unique<scripting::ModRunner>(std::move(*scripting::ModRunner::create(scratch_folder() / "mods")));
        const fs::path path = scratch_folder() / "mods/game/mod.rn";
        editor.tabs.push_back(tab_of(path, old_text));
        editor.review = engine::world::Proposal{path, std::move(proposed), "", 0, rune::Value::unit(), false};
    }
    void frame() {
        gui.run(frame_input(time += 0.016), [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1280, 720});
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            editor::code_panel::proposal_review(editor, gui, *runner);
            ImGui::End();
        });
    }
};

void BM_ReviewFirstFrame(benchmark::State& state) {
    ReviewScene scene(lines(20'000, 0), lines(20'000, 50));
    scene.frame();
    bool flip = false;
    for (auto _ : state) {
        // Another tab text each time: the diff is computed again, as in a review's first frame.
        state.PauseTiming();
        scene.editor.tabs[0].text.back() = (flip = !flip) ? ' ' : '\n';
        state.ResumeTiming();
        scene.frame();
    }
}

void BM_ReviewFirstFramePeer(benchmark::State& state) {
    const std::string old_text = lines(20'000, 0), proposed = lines(20'000, 50);
    for (auto _ : state) benchmark::DoNotOptimize(ui::gui::line_diff(old_text, proposed).data());
}

void review_later_frame(benchmark::State& state, int line_count) {
    ReviewScene scene(lines(line_count, 0), lines(line_count, 50));
    scene.frame();
    for (auto _ : state) scene.frame();
}

void BM_ReviewLaterFrame(benchmark::State& state) { review_later_frame(state, 20'000); }
void BM_ReviewLaterFramePeer(benchmark::State& state) { review_later_frame(state, 20); }

}  // namespace

BENCHMARK(BM_FindBarFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBarFramePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewFirstFramePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewLaterFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewLaterFramePeer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
