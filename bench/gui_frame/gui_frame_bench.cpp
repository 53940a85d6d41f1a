// One GUI frame for a window of 2,000 widgets (labels, buttons, check boxes and sliders in a
// grid, all on screen): BM_GuiFrame is build + tessellate + staging of the meshes (Gui::run_frame);
// BM_GuiFrameWithCopyPass adds the frame's copy pass, submitted and waited for.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <memory>

#include "render/gpu_device.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/gui.h"

namespace {

constexpr int kColumns = 40, kRows = 50;  // 2,000 widgets

// Members are destroyed in reverse order, so gui goes before the device it was created with. A
// null gui means that some step of the set-up failed.
struct Gpu {
    SDL_Window* window = nullptr;
    std::unique_ptr<render::GpuDevice> device;
    std::unique_ptr<ui::gui::Gui> gui;
};

// Set up once, on the first call, and shared by both benchmarks. Each failing step returns what
// was made so far, leaving gui null, which run() checks before it measures.
Gpu& gpu() {
    static Gpu g = [] {
        Gpu made;
        if (!SDL_Init(SDL_INIT_VIDEO)) return made;
        made.window = SDL_CreateWindow("gui bench", 1800, 1200, SDL_WINDOW_HIDDEN);
        auto device = render::GpuDevice::create(made.window);
        if (!device) {
            std::fprintf(stderr, "%s\n", device.error().c_str());
            return made;
        }
        made.device = std::make_unique<render::GpuDevice>(std::move(*device));
        auto gui = ui::gui::Gui::create(*made.device, ui::components::gui_theme());
        if (gui) made.gui = std::move(*gui);
        return made;
    }();
    return g;
}

void widgets() {
    // Static because ImGui keeps no values of its own: the check boxes and sliders read and write
    // these through pointers in every frame.
    static bool checks[kColumns * kRows] = {};
    static float values[kColumns * kRows] = {};
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1800, 1200});
    ImGui::Begin("Widgets");
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            // Row 2, column 3 gives 83, and 83 % 4 = 3 makes a slider. As 40 columns divide by 4,
            // a column holds the same kind of widget in every row.
            const int i = row * kColumns + column;
            if (column > 0) ImGui::SameLine();
            // The labels "Go", "##c" and "##s" repeat, so the index is what keeps the widget ids
            // apart.
            ImGui::PushID(i);
            switch (i % 4) {
                case 0: ImGui::Text("%d", i); break;
                case 1: ImGui::SmallButton("Go"); break;
                case 2: ImGui::Checkbox("##c", &checks[i]); break;
                default:
                    // 1800 pixels over 40 columns leave 45 for each, less than a slider's default
                    // width would take.
                    ImGui::SetNextItemWidth(30);
                    ImGui::SliderFloat("##s", &values[i], 0, 1, "");
            }
            ImGui::PopID();
        }
    ImGui::End();
}

// Returns only once the GPU has finished the copy pass, so a timed call includes the copying
// itself and not just its submission.
void submit_uploads(Gpu& g) {
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(g.device->handle());
    (void)g.device->flush_uploads(cmd);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    SDL_WaitForGPUFences(g.device->handle(), true, &fence, 1);
    SDL_ReleaseGPUFence(g.device->handle(), fence);
}

void run(benchmark::State& state, bool copy_pass) {
    Gpu& g = gpu();
    if (!g.gui) {
        state.SkipWithError("no GPU device");
        return;
    }
    for (int i = 0; i < 3; ++i) {  // font atlas and first-frame layout
        (void)g.gui->run_frame(g.window, *g.device, widgets);
        submit_uploads(g);
    }
    for (auto _ : state) {
        auto done = g.gui->run_frame(g.window, *g.device, widgets);
        if (!done) state.SkipWithError(done.error().c_str());
        if (copy_pass) {
            submit_uploads(g);
        } else {
            // The uploads still run, untimed, so that one frame's staged meshes are not left over
            // for the next.
            state.PauseTiming();
            submit_uploads(g);
            state.ResumeTiming();
        }
    }
    // Counted from the draws of the last frame, after timing has ended.
    std::size_t indices = 0;
    for (const auto& draw : g.gui->draws()) indices += draw.index_count;
    state.counters["draws"] = double(g.gui->draws().size());
    state.counters["indices"] = double(indices);
}

void BM_GuiFrame(benchmark::State& state) { run(state, false); }
void BM_GuiFrameWithCopyPass(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond);
// Waiting on a fence uses little CPU time, so wall-clock time is what shows the cost of the copy.
BENCHMARK(BM_GuiFrameWithCopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
