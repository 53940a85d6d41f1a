// The state panel's frame at its row cap, beside a peer that does the least the same job
// needs: BM_StatePanelFrame is a headless GUI frame of the whole panel (control row, a watch,
// and a mod state of 4,000 fields, 1,000 each of integers, floats, flags and texts) with every
// row drawn; BM_StatePanelFramePeer draws the same 4,000 labels and editors straight with the
// toolkit, over plain C++ values, without paths, short texts or the change highlight.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/state_panel.h"
#include "engine/world/world.h"
#include "fastest_run_reporter.h"
#include "gui_frame.h"
#include "rune/value_helpers.h"
#include "started_mods.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

// Times one headless GUI frame over 4,000 rows in two ways and prints how many times slower the
// panel is than the bare toolkit. Each benchmark builds its rows and a GuiContext once, runs one
// untimed frame, then repeats the same body with the clock moved on by 0.016 s per iteration. The
// panel takes its rows from the state of a started mod, the peer from a plain vector. The reporter
// passed to the run keeps the fastest of three repetitions, and main prints the ratio from those.
constexpr int kRows = 4000;

// The kind follows i % 4, in the same order as the peer's switch, so row i is the same sort of
// editor in both. Row 6 gives 6 % 4 = 2, a flag, and 6 % 3 == 0 makes it true; row 7 is the text
// "text 7".
rune::Value row_value(int i) {
    switch (i % 4) {
        case 0: return rune::Value::i64(i);
        case 1: return rune::Value::f64(i * 0.5);
        case 2: return rune::Value::boolean(i % 3 == 0);
        default: return rune::make_string("text " + std::to_string(i));
    }
}

void BM_StatePanelFrame(benchmark::State& state) {
    const TempFolder root;
    root.write("mods/game/mod.rn", "pub fn init() { #{} }\n");
    engine::world::World world;
    auto runner = start_mods(root, world);
    if (!runner) return state.SkipWithError(runner.error().c_str());
    runner->update(world, 1.0 / 60);
    if (runner->mods.empty() || !runner->mods.front().loaded()) return state.SkipWithError("the mod did not load");
    std::vector<rune::Field> fields;
    // Counting from 10000 gives every name the same length, field10000 to field13999, so order by
    // name and order by number agree.
    for (int i = 0; i < kRows; ++i) fields.emplace_back("field" + std::to_string(10000 + i), row_value(i));
    // Replaces the empty object that the script's init returned. This comes after the update and
    // the loaded() check, so a mod that failed to start is reported and not measured with made-up
    // state.
    runner->mods.front().state = rune::make_object(std::move(fields));
    editor::Editor editor{root / "mods"};
    editor.state_watches = {"my.field10002"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    auto body = [&] { in_window("state", 1280, [&] { editor::state_panel::state_panel(editor, *runner); }); };
    // The first frame runs outside the timing, so one-off work such as creating the window is not
    // counted.
    gui.run(frame_input(time), body);
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

// A row holds a value of each kind, but its index decides which one is drawn and edited.
struct PlainRow {
    std::string label;
    int64_t integer = 0;
    double number = 0;
    bool flag = false;
    std::string text;
};

void BM_StatePanelFramePeer(benchmark::State& state) {
    std::vector<PlainRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows[i].label = "field" + std::to_string(10000 + i);
        rows[i].integer = i, rows[i].number = i * 0.5, rows[i].flag = i % 3 == 0;
        rows[i].text = "text " + std::to_string(i);
    }
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    auto body = [&] {
        in_window("state", 1280, [&] {
            ImGui::BeginChild("rows");
            for (int i = 0; i < kRows; ++i) {
                PlainRow& row = rows[i];
                // All the editors share the label "##v"; the pushed row index is what gives each
                // its own ImGui ID.
                ImGui::PushID(i);
                ImGui::TextUnformatted(row.label.c_str());
                ImGui::SameLine();
                ImGui::SetNextItemWidth(120);
                switch (i % 4) {
                    case 0: ImGui::DragScalar("##v", ImGuiDataType_S64, &row.integer, 0.25f); break;
                    case 1: ImGui::DragScalar("##v", ImGuiDataType_Double, &row.number, 0.01f); break;
                    case 2: ImGui::Checkbox("##v", &row.flag); break;
                    default: ImGui::InputText("##v", &row.text);
                }
                ImGui::PopID();
            }
            ImGui::EndChild();
        });
    };
    gui.run(frame_input(time), body);
    for (auto _ : state) gui.run(frame_input(time += 0.016), body);
}

}  // namespace

BENCHMARK(BM_StatePanelFrame)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
BENCHMARK(BM_StatePanelFramePeer)->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_StatePanelFrame", "BM_StatePanelFramePeer", "state panel frame / toolkit rows");
    benchmark::Shutdown();
    return 0;
}
