// One GUI frame of the assistant's panel holding an answer of 50 MB beside the same panel with
// a short answer: the long one is drawn only where it is in view, so its frame should cost
// about what the short one's does (goal: within 1.5 times).
#include <benchmark/benchmark.h>

#include <string>

#include "editor/highlight.h"
#include "engine/world/api/object_types.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "scripting/context.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/panel_windows.h"

namespace {

// Prose, a list and a code sample, as answers come.
constexpr std::string_view kAnswerPart =
    "A timer runs its function once the seconds have passed; **every** repeats it until stopped.\n"
    "It keeps running while the mod stays loaded, so stop it when the `Actor` it moves is gone.\n\n"
    "- `after(seconds, f)` runs `f` once\n- `every(seconds, f)` runs it again and again\n\n"
    "```rune\nlet t = every(0.5, || car.move_by((0.0, 0.0, 1.0)));\nt.stop();\n```\n\n";

std::string answer_of(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + kAnswerPart.size());
    while (text.size() < bytes) text += kAnswerPart;
    return text;
}

void panel_frames(benchmark::State& state, std::size_t answer_bytes) {
    using namespace engine::world;
    World world;
    Panel panel;
    panel.open = true;
    panel.docked = false;
    const auto add = [&](WidgetKind kind, std::string text, bool markdown) {
        Widget widget = make_widget(std::move(kind), std::move(text));
        widget.markdown = markdown;
        panel.widgets.push_back(rune::Shared<Widget>::make(scripting::host_type<Widget>(), std::move(widget)));
    };
    add(widget_kind::Label{}, "Ready", false);
    add(widget_kind::Label{}, "**You:** how do timers work?", true);
    add(widget_kind::Label{}, answer_of(answer_bytes), true);
    add(widget_kind::Button{}, "New chat", false);
    add(widget_kind::Button{}, "Chats", false);
    world.panels.push_back({"Assistant", 1, rune::Shared<Panel>::make(scripting::host_type<Panel>(), std::move(panel))});
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const modui::CodeHighlighter highlight = editor::highlight::highlight_by_language;
    double time = 0;
    const auto run = [&] {
        time += 1.0 / 60;
        gui.run({1280, 720, 1, time, {}}, [&] { modui::draw_mod_panels(world, {0, 0, 1280, 720}, highlight); });
    };
    // The first frames build the font atlas and scroll to the answer's end, where a panel
    // that was following the stream stays.
    for (int i = 0; i < 3; ++i) run();
    for (auto _ : state) run();
    state.counters["answer_MB"] = double(answer_bytes) / 1e6;
}

void BM_AssistantPanelShortAnswer(benchmark::State& state) { panel_frames(state, kAnswerPart.size() * 3); }
BENCHMARK(BM_AssistantPanelShortAnswer)->Unit(benchmark::kMicrosecond);

void BM_AssistantPanel50MBAnswer(benchmark::State& state) { panel_frames(state, std::size_t{50} << 20); }
BENCHMARK(BM_AssistantPanel50MBAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
