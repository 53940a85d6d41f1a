// Per-frame costs of the mod UI's drawing helpers, each beside a peer doing the plain thing:
// modui::markdown::show of a 400-line text against the same lines as plain labels, and 200 cached
// picture look-ups against 200 look-ups in a bare hash map.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/files.h"
#include "editor/highlight.h"
#include "engine/world/api/object_types.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "scripting/context.h"
#include "ui/components/gui_theme.h"
#include "ui/components/pictures.h"
#include "ui/gui/context.h"
#include "modui/markdown.h"
#include "modui/panel_windows.h"

namespace {

// Goes through eight kinds of line, 50 times each. Every case adds exactly one newline, so the
// text has 400 lines, 100 of them blank (remainders 3 and 7).
std::string sample_text() {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        switch (i % 8) {
            case 0: text += "## Section " + std::to_string(i) + "\n"; break;
            case 1: text += "A paragraph with **bold** and *italic* words and `code`.\n"; break;
            case 2: text += "It goes on for a second line with [a link](https://example.org).\n"; break;
            case 3: text += "\n"; break;
            case 4: text += "- a bullet item\n"; break;
            case 5: text += "  - a nested item\n"; break;
            case 6: text += "> a quoted line\n"; break;
            default: text += "\n"; break;
        }
    }
    return text;
}

// Runs one whole frame around the content. The screen and window are far taller than usual, 19,000
// points or some 47 for each of 400 lines, so that the text fits and ImGui does not skip lines as
// out of view.
void frame(ui::gui::GuiContext& gui, const std::function<void()>& content) {
    gui.run({800, 20000, 1, 0, {}}, [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({780, 19000});
        ImGui::Begin("bench");
        content();
        ImGui::End();
    });
}

void BM_MarkdownShow400Lines(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::string text = sample_text();
    const auto content = [&] { modui::markdown::show(text, 15, false); };
    frame(gui, content);  // the first frame builds the font atlas
    for (auto _ : state) frame(gui, content);
}
BENCHMARK(BM_MarkdownShow400Lines)->Unit(benchmark::kMicrosecond);

// The peer: the same text line by line as plain wrapped labels.
void BM_PlainLabels400Lines(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::string text = sample_text();
    const auto content = [&] {
        // TextUnformatted wraps only while a wrap position is set; 0 means the right edge of the
        // window's content. The push needs its matching pop within the same window.
        ImGui::PushTextWrapPos(0);
        size_t start = 0;
        // The condition sets end before the body reads it, and the step moves past the newline.
        // The sample ends in a newline, so no last line is lost; a blank line passes an empty
        // range and still counts as a label.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            ImGui::TextUnformatted(text.data() + start, text.data() + end);
        ImGui::PopTextWrapPos();
    };
    // An untimed first frame, as for the markdown, so that both sides leave out the same start-up
    // work.
    frame(gui, content);
    for (auto _ : state) frame(gui, content);
}
BENCHMARK(BM_PlainLabels400Lines)->Unit(benchmark::kMicrosecond);

// Writes 200 small PNG files when made and removes their folder when destroyed. The folder's name
// is fixed, so only one of these may be alive at a time, or the first to go would take the other's
// files. The two benchmarks using it each hold one as a local.
struct Pictures {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "morvic-modui-bench";
    std::vector<std::string> paths;
    Pictures() {
        std::filesystem::create_directories(folder);
        const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        for (int i = 0; i < 200; ++i) {
            paths.push_back((folder / ("p" + std::to_string(i) + ".png")).string());
            // The 16 bytes are four RGBA pixels: red, green, blue and white. The last argument is
            // the length of a row in bytes, 2 pixels of 4 channels, so 8.
            stbi_write_png(paths.back().c_str(), 2, 2, 4, rgba, 8);
        }
    }
    ~Pictures() {
        // With an error code, a folder that can't be removed does not throw; an exception leaving
        // a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_CachedPictures200(benchmark::State& state) {
    Pictures pictures;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    // Asks for every picture once before the timing, so that the loop below meets them already
    // loaded. One iteration is all 200 look-ups, not one.
    for (const std::string& p : pictures.paths)
        if (!ui::components::image_texture(gui, p)) state.SkipWithError("a picture did not load");
    for (auto _ : state)
        for (const std::string& p : pictures.paths) benchmark::DoNotOptimize(ui::components::image_texture(gui, p));
}
BENCHMARK(BM_CachedPictures200)->Unit(benchmark::kMicrosecond);

// The peer: the same keys in a bare hash map of shared handles.
void BM_HashMapLookups200(benchmark::State& state) {
    // Only the path strings are used here. They are as long as the other benchmark's keys, so
    // hashing and comparing them costs the same.
    Pictures pictures;
    std::unordered_map<std::string, std::shared_ptr<int>> map;
    for (const std::string& p : pictures.paths) map.emplace(p, std::make_shared<int>(1));
    for (auto _ : state)
        for (const std::string& p : pictures.paths) {
            auto it = map.find(p);
            // Copying the handle raises and lowers its reference count, which is part of the price
            // of handing out a shared one. The iterator needs no check, since every path was put
            // in the map above.
            std::shared_ptr<int> copy = it->second;
            benchmark::DoNotOptimize(copy);
        }
}
BENCHMARK(BM_HashMapLookups200)->Unit(benchmark::kMicrosecond);

// A floating tool panel of 300 labels, 100 tiles and one 2,000-line code widget, drawn each
// frame with the plain code layout in the window's default size.
void BM_ToolPanel300Labels100Tiles(benchmark::State& state) {
    using namespace engine::world;
    World world;
    Panel panel;
    panel.open = true;
    panel.docked = false;
    const auto add = [&](WidgetKind kind, std::string text) {
        // Both arguments are taken by value and moved on, so the long code text is copied once at
        // the call and not again here.
        panel.widgets.push_back(rune::Shared<Widget>::make(scripting::host_type<Widget>(), make_widget(std::move(kind), std::move(text))));
    };
    for (int i = 0; i < 300; ++i) add(widget_kind::Label{}, "A label of a tool panel, number " + std::to_string(i));
    for (int i = 0; i < 100; ++i) add(widget_kind::Tile{"A **tile** to play.", std::nullopt}, "Tile " + std::to_string(i));
    std::string code;
    for (int i = 0; i < 2000; ++i) code += "let value = compute(" + std::to_string(i) + ");\n";
    add(widget_kind::Code{"rune"}, code);
    // The panel is moved into the World, so all its widgets have to be added before this line.
    world.panels.push_back({"Bench", 1, rune::Shared<Panel>::make(scripting::host_type<Panel>(), std::move(panel))});
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const modui::CodeHighlighter highlight = editor::highlight::highlight_by_language;
    const auto run = [&] { gui.run({1280, 720, 1, 0, {}}, [&] { modui::draw_mod_panels(world, {0, 0, 1280, 720}, highlight); }); };
    // The first frame is left out of the timing here too.
    run();
    for (auto _ : state) run();
}
BENCHMARK(BM_ToolPanel300Labels100Tiles)->Unit(benchmark::kMicrosecond);

// The peer: as many plain labels and buttons and one closed header in a window of that size.
void BM_PlainWindow300Labels100Buttons(benchmark::State& state) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const auto run = [&] {
        gui.run({1280, 720, 1, 0, {}}, [&] {
            // 912 + 360 = 1272, which leaves 8 points to the right edge of the 1280-point screen.
            ImGui::SetNextWindowPos({912, 8});
            ImGui::SetNextWindowSize({360, 420});
            ImGui::Begin("plain");
            for (int i = 0; i < 300; ++i) ImGui::TextUnformatted(("A label of a tool panel, number " + std::to_string(i)).c_str());
            // ImGui derives a button's identity from its label, so the number keeps the 100
            // buttons apart.
            for (int i = 0; i < 100; ++i) ImGui::Button(("Tile " + std::to_string(i)).c_str());
            // A header starts closed and nothing here opens it, so its result is ignored and no
            // content follows.
            ImGui::CollapsingHeader("Code (2000 lines)");
            ImGui::End();
        });
    };
    run();
    for (auto _ : state) run();
}
BENCHMARK(BM_PlainWindow300Labels100Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
