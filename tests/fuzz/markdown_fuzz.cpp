// Fuzz target over the markdown of guides and assistant replies, laid out in a column of
// fixed width as the panels show it: any bytes draw without a crash, and nothing drawn
// reaches past the column's right edge.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/markdown.h"

namespace {

constexpr float kColumn = 360;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ui::gui::GuiContext& gui = *new ui::gui::GuiContext(ui::components::gui_theme());
    static double time = 0;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    gui.run({800, 600, 1, time += 0.1, {}}, [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kColumn, 600});
        ImGui::Begin("markdown", nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoDecoration);
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const float top = ImGui::GetCursorScreenPos().y;
        modui::markdown::show(text, 15, (data[0] & 1) != 0);
        const float height = window->DC.CursorMaxPos.y - top;
        fuzz::check(std::isfinite(height) && height >= 0);
        fuzz::check(window->DC.CursorMaxPos.x <= window->WorkRect.Max.x + 0.5f);
        ImGui::End();
    });
    return 0;
}
