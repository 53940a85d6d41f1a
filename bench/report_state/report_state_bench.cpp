// The error report state view on a 32 KiB state (the most a report carries), frame by frame,
// beside two peers: the same frame showing a one-line state (what the view costs whatever the
// size), and the frame that reads, writes and lays out the whole state anew every frame.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "editor/report_state_view.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/selectable_label.h"
#include "ui/gui/text_layout.h"

namespace {

const std::string& large_state() {
    static const std::string text = [] {
        std::string out = "{";
        for (int i = 0; out.size() < 32000; ++i)
            out += "\"actor_" + std::to_string(i) + "\":{\"x\":" + std::to_string(i * 3) + ",\"tags\":[\"a\",\"b\"]},";
        out += "\"done\":true}";
        return out;
    }();
    return text;
}

// Frames of a report's fold, 300 points tall, around `body`.
void run_frames(benchmark::State& state, const std::function<void()>& body) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    const auto frame = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ImGui::Begin("project", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("state", {0, 300});
        body();
        ImGui::EndChild();
        ImGui::End();
    };
    gui.run({800, 600, 1, time, {}}, frame);
    for (auto _ : state) gui.run({800, 600, 1, time += 0.016, {}}, frame);
}

void BM_ReportStateFrame(benchmark::State& state) {
    run_frames(state, [] { editor::report_state_view("r1", large_state()); });
}

void BM_ReportStateFrameOneLine(benchmark::State& state) {
    run_frames(state, [] { editor::report_state_view("r1", "{\"done\":true}"); });
}

void BM_ReportStateFrameEachTimeAnew(benchmark::State& state) {
    run_frames(state, [] {
        ui::gui::LayoutJob job;
        ui::gui::TextFormat format;
        format.size = 12;
        job.append(nlohmann::json::parse(large_state()).dump(2), format);
        job.wrap_width = ImGui::GetContentRegionAvail().x;
        ui::gui::selectable_job_label(job, "report_state");
    });
}

}  // namespace

BENCHMARK(BM_ReportStateFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportStateFrameOneLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportStateFrameEachTimeAnew)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
