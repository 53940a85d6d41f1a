// One GUI frame (build and tessellate, no GPU) of the error panel with 20 rows of published
// mods (each frame it reads their link files and morvic.md) and of the overlay with 10,000
// shapes, beside an empty frame of the same context; and the error panel's search for file
// mentions in a 2 MB message with 5,000 of them, beside one plain pass over the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "app/error_panel.h"
#include "app/overlay.h"
#include "editor/editor.h"
#include "engine/world/draw_shape.h"
#include "protocol/link_file.h"
#include "sys/log.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

using namespace engine::world;

// The frame benchmarks prepare their data first and hand run a body that draws it, so setup stays
// outside the timed loop. The two message benchmarks use no GUI and share long_message, so both
// cover identical bytes.
constexpr int kRows = 20;
constexpr int kShapes = 10000;

// One context serves every frame of a benchmark, so what it keeps between frames is reused. The
// frame time stays 0, so nothing moves with the clock.
void run(benchmark::State& state, const std::function<void()>& body) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    for (auto _ : state) benchmark::DoNotOptimize(gui.run({1280, 720, 1, 0, {}}, body).meshes);
}

void BM_EmptyFrame(benchmark::State& state) { run(state, [] {}); }

void BM_ErrorPanel20PublishedRows(benchmark::State& state) {
    TempFolder mods;
    std::vector<app::PanelMod> running;
    for (int i = 0; i < kRows; ++i) {
        const std::string name = "mod" + std::to_string(i);
        mods.write(name + "/mod.rn", "");
        mods.write(name + "/morvic.md", "---\ntitle: Game " + std::to_string(i) + "\n---\n");
        protocol::Installed link;
        link.entry = "mod.rn";
        link.publisher = "zoe";
        link.license = protocol::License::PlayOnly;
        (void)protocol::write_link_file(mods / (name + "/" + std::string(protocol::link_file_name)), link);
        running.push_back({name, mods / name, mods / (name + "/mod.rn"), rune::Value::unit()});
        // The text names a place in the mod's own script, such as mod.rn:7 for mod7.
        sys::log_problem("mod " + name, "error in update(): mod.rn:" + std::to_string(i) + ": boom");
    }
    // The editor and the panel state outlive the frames, as the same two are passed to each one.
    editor::Editor editor(mods.path());
    app::ErrorPanelState panel;
    run(state, [&] {
        app::error_panel(panel, ui::gui::GuiContext::current(), {0, 0, 1280, 720}, editor, running, mods.path());
    });
    // The problem log is not local to this function, so the entries would otherwise remain for
    // later benchmarks. The keys must match those logged above: "mod " and then the name, as in
    // "mod mod7".
    for (int i = 0; i < kRows; ++i) sys::clear_problem("mod mod" + std::to_string(i));
}

void BM_Overlay10000Shapes(benchmark::State& state) {
    std::vector<DrawShape> shapes;
    const DrawColour colour{0.2f, 0.6f, 1.0f, 0.8f};
    for (int i = 0; i < kShapes; ++i) {
        // A grid of 100 columns and 100 rows: i / 100 divides as integers before the cast, so
        // shape 1234 is in column 34, row 12, at x = 408, y = 84. The last one starts at 1188,
        // 693, still inside the 1280x720 frame. As 5 divides 100, each column holds a single kind
        // of shape.
        const float x = float(i % 100) * 12, y = float(i / 100) * 7;
        switch (i % 5) {
            case 0: shapes.push_back({DrawShape::Rect{{DrawPosition::Kind::Screen, x, y, 0}, 10, 5, colour}}); break;
            case 1: shapes.push_back({DrawShape::Circle{{DrawPosition::Kind::Screen, x, y, 0}, 4, colour}}); break;
            case 2:
                shapes.push_back(
                    {DrawShape::Line{{DrawPosition::Kind::Screen, x, y, 0}, {DrawPosition::Kind::Screen, x + 9, y + 5, 0}, 2, colour}});
                break;
            // The one kind placed in the world, so each of these 2,000 labels has to go through
            // the camera. Dividing by 100 brings the grid down to at most 11.76 by 6.93 units.
            case 3: shapes.push_back({DrawShape::Text{"hp", {DrawPosition::Kind::World, x / 100, y / 100, 0}, colour}}); break;
            default:
                shapes.push_back({DrawShape::Polygon{{{DrawPosition::Kind::Screen, x, y, 0},
                                                      {DrawPosition::Kind::Screen, x + 8, y, 0},
                                                      {DrawPosition::Kind::Screen, x + 4, y + 6, 0}},
                                                     colour}});
        }
    }
    // From 10 units away, a field of view of 1 radian shows about 5.46 units above and below the
    // centre and 9.71 to each side. At z = 0 that is x from -6.7 to 12.7 and y from -2.5 to 8.5,
    // so every label's position is in view.
    const glm::mat4 camera = glm::perspective(1.0f, 16.0f / 9.0f, 0.1f, 100.0f) *
                             glm::lookAt(glm::vec3(3, 3, 10), glm::vec3(3, 3, 0), glm::vec3(0, 1, 0));
    run(state, [&] { app::draw_overlay({0, 0, 1280, 720}, std::nullopt, shapes, camera); });
}

// The byte 0xff, which never occurs in valid UTF-8, ends each of the 5,000 mentions. A run of two
// million letters without a colon follows, and one last mention at the very end, so finding them
// all means going through the whole text: 2,048,899 bytes.
std::string long_message() {
    std::string message;
    for (int i = 0; i < 5000; ++i) message += "x.rn:" + std::to_string(i) + "\xff";
    return message + std::string(2'000'000, 'a') + " mod.rn:1";
}

void BM_PlainPassOverLongMessage(benchmark::State& state) {
    const std::string message = long_message();
    for (auto _ : state) benchmark::DoNotOptimize(std::count(message.begin(), message.end(), ':'));
}

void BM_SourceLinksInLongMessage(benchmark::State& state) {
    TempFolder mods;
    // The only script on disk here: the last mention names it, while no x.rn exists.
    mods.write("m/mod.rn", "");
    const std::string message = long_message();
    for (auto _ : state) benchmark::DoNotOptimize(app::find_source_links(message, mods / "m", mods / "m/mod.rn"));
}

}  // namespace

BENCHMARK(BM_PlainPassOverLongMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SourceLinksInLongMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ErrorPanel20PublishedRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Overlay10000Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
