// The code panel and the line diff on a 20,000-line, 1 MiB script, each beside a peer that does
// the least the same job needs: BM_CodePanelFrame is a headless GUI frame of the whole panel
// (tab row, gutter, 20 extra cursors, status bar) scrolled to the middle of the unchanged
// script (peer: the bare text edit's frame over the same script); BM_LineDiff diffs two such
// scripts that differ in one line (peer: comparing the two texts byte by byte).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/code_layouter.h"
#include "editor/code_panel.h"
#include "gui_frame.h"
#include "scripting/mods.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/line_diff.h"
#include "ui/gui/text_edit.h"

namespace {

// 20,000 lines of about 52 bytes: 1 MiB.
const std::string& script() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < (1u << 20) || i < 20000; ++i)
            out += "    let value_" + std::to_string(i % 1000) + " = actor.position * 0.5 + offset; //\n";
        return out;
    }();
    return text;
}

void BM_CodePanelFrame(benchmark::State& state) {
    const TempFolder root;
    root.write("mods/big/mod.rn", script());
    root.write("mods/big/other.rn", "pub fn init() {}\n");
    auto runner = scripting::ModRunner::create(root / "mods");
    if (!runner) return state.SkipWithError(runner.error().c_str());
    editor::Editor editor{root / "mods"};
    editor.open_file(root / "mods/big/other.rn");
    editor.tabs.back().preview = false;
    editor.open_file(root / "mods/big/mod.rn");
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::EditorTab& tab = editor.tabs.back();
    const ui::gui::WidgetId id = editor::code_panel::code_edit_id(tab);
    const std::size_t middle = tab.text.find('\n', tab.text.size() / 2) + 1;
    editor.code_edit.owner = id;
    for (std::size_t i = 0; i < 20; ++i) {
        const std::size_t at = middle + i * 120;
        editor.code_edit.extra_cursors.emplace_back(at, at + 5);
    }
    editor.code_edit.scroll_request = {true, middle};
    double time = 0;
    auto body = [&] { in_window("editor", 1280, [&] { editor::code_panel::code_panel_ui(editor, *runner, std::nullopt, 0, true); }); };
    for (int i = 0; i < 3; ++i) gui.run(frame_input(time += 0.016), body);  // lays out, then scrolls
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

void BM_CodePanelFramePeer(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::highlight::LayoutCache cache;
    std::string text = script();
    const ui::gui::WidgetId id = ui::gui::widget_id("code", "big.rn");
    double time = 0;
    auto body = [&] {
        in_window("editor", 1280, [&] {
            ui::gui::TextEditOptions options;
            options.id = id;
            options.code = true;
            options.layouter = editor::highlight::code_layouter(cache, editor::highlight::Language::Script, true, false);
            ui::gui::text_edit(text, options);
        });
    };
    gui.run(frame_input(time), body);
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

std::string changed_script() {
    std::string text = script();
    const std::size_t at = text.find('\n', text.size() / 2) + 1;
    text.insert(at, "changed ");
    return text;
}

void BM_LineDiff(benchmark::State& state) {
    const std::string changed = changed_script();
    for (auto _ : state) {
        auto diff = ui::gui::line_diff(script(), changed);
        benchmark::DoNotOptimize(diff.data());
    }
}

void BM_LineDiffPeer(benchmark::State& state) {
    const std::string changed = changed_script();
    for (auto _ : state) {
        const auto same = std::ranges::mismatch(script(), changed);
        benchmark::DoNotOptimize(same);
    }
}

}  // namespace

BENCHMARK(BM_CodePanelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePanelFramePeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineDiffPeer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
