// One GUI frame (build and tessellate, no GPU) of the group QR window for a 300-character
// join link in its dialog body, beside an empty frame of the same context. The symbol is
// encoded once per link, so a frame draws its modules only.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "cloud/ui/dialog_body.h"
#include "cloud/ui/group_qr.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

void run(benchmark::State& state, const std::function<void()>& body) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    for (auto _ : state) benchmark::DoNotOptimize(gui.run({420, 900, 1, 0, {}}, body).meshes);
}

void BM_EmptyFrame(benchmark::State& state) { run(state, [] {}); }

void BM_GroupQrWindow300CharacterLink(benchmark::State& state) {
    std::string link = "morvic://join/ABCD-2345?server=https%3A%2F%2F";
    link += std::string(300 - link.size() - 8, 'q') + "%2Eexample";
    link.resize(300);
    std::string status;
    bool close = false;
    run(state, [&] {
        cloud::ui::dialog_body(320, 820, [&] { cloud::ui::group_qr_window("Class", link, "ABCD-2345", 320, status, close); });
    });
    if (!cloud::ui::encode_qr(link)) state.SkipWithError("the link found no symbol");
}

}  // namespace

BENCHMARK(BM_EmptyFrame);
BENCHMARK(BM_GroupQrWindow300CharacterLink);
BENCHMARK_MAIN();
