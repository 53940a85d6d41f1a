// The code editor on a 1 MiB script, each beside a peer that does the least the same job needs:
// BM_TypeAt100Cursors is one input pass typing a character at 100 cursors (peer: 100 inserts
// into a std::string); BM_Highlight is one scan of the script (peer: copying the text into a
// one-section job); BM_EditFrameUnchanged is a headless GUI frame of the text edit over the
// unchanged script, layout reused and visible rows drawn (peer: the same frame over one line).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "editor/code_edit_pass.h"
#include "editor/code_layouter.h"
#include "editor/highlight.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"

namespace {

using editor::highlight::Language;

const std::string& script() {
    static const std::string text = [] {
        const std::string chunk =
            "// Move every actor towards the player.\n"
            "pub fn update(dt) {\n"
            "    for actor in actors() {\n"
            "        let to = player().position - actor.position;\n"
            "        actor.walk(to * 0.5 * dt, \"run\");\n"
            "        if to.length() < 1.0 { say(\"caught!\"); }\n"
            "    }\n"
            "}\n\n";
        std::string out;
        while (out.size() < (1u << 20)) out += chunk;
        return out;
    }();
    return text;
}

ui::gui::GuiFrameInput frame_input(double time, std::vector<ui::gui::GuiInputEvent> events = {}) {
    return {1280, 720, 1, time, std::move(events)};
}

void BM_TypeAt100Cursors(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::CodeEditState edit;
    const ui::gui::WidgetId id = ui::gui::widget_id("code", "big.rn");
    std::string text = script();
    ui::gui::focus_text_edit(gui, id);
    double time = 0;
    auto place_cursors = [&] {
        edit.owner = id;
        edit.extra_cursors.clear();
        const std::size_t step = text.size() / 100;
        for (std::size_t i = 1; i < 100; ++i) edit.extra_cursors.emplace_back(i * step, i * step);
        ui::gui::text_edit_state(gui, id).cursor = ui::gui::CharRange{0, 0};
    };
    auto type = [&] {
        gui.run(frame_input(time += 0.016, {ui::gui::input::Text{"x"}}),
                [&] { editor::code_edit::code_editor(edit, gui, id, text, "//", false); });
    };
    // A session in progress: the fonts are built and the undo history is full, so each pass
    // replaces the oldest point instead of growing the history.
    for (int i = 0; i < 110; ++i) {
        place_cursors();
        type();
    }
    for (auto _ : state) {
        state.PauseTiming();
        place_cursors();
        state.ResumeTiming();
        type();
    }
    state.counters["bytes"] = double(text.size());
}

void BM_TypeAt100CursorsPeer(benchmark::State& state) {
    std::string text = script();
    for (auto _ : state) {
        const std::size_t step = text.size() / 100;
        for (std::size_t i = 100; i-- > 0;) text.insert(i * step, 1, 'x');
        benchmark::DoNotOptimize(text.data());
    }
}

void BM_Highlight(benchmark::State& state) {
    for (auto _ : state) {
        auto job = editor::highlight::highlight(script(), Language::Script, {}, true);
        benchmark::DoNotOptimize(job.sections.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * script().size()));
}

void BM_HighlightPeer(benchmark::State& state) {
    for (auto _ : state) {
        auto job = editor::highlight::highlight(script(), Language::Plain, {}, true);
        benchmark::DoNotOptimize(job.sections.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * script().size()));
}

void edit_frame(benchmark::State& state, std::string text) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    editor::highlight::LayoutCache cache;
    const ui::gui::WidgetId id = ui::gui::widget_id("code", "big.rn");
    ui::gui::focus_text_edit(gui, id);
    double time = 0;
    auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1280, 720});
        ImGui::Begin("code", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::gui::TextEditOptions options;
        options.id = id;
        options.code = true;
        options.layouter = editor::highlight::code_layouter(cache, Language::Script, true, false);
        ui::gui::text_edit(text, options);
        ImGui::End();
    };
    gui.run(frame_input(time), body);  // lays the text out once
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

void BM_EditFrameUnchanged(benchmark::State& state) { edit_frame(state, script()); }
void BM_EditFrameUnchangedPeer(benchmark::State& state) { edit_frame(state, "pub fn update(dt) {}\n"); }

}  // namespace

BENCHMARK(BM_TypeAt100Cursors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAt100CursorsPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFrameUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFrameUnchangedPeer)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
