/*
 * Paints the touch controls' circles and text labels into a toolkit window that covers the view
 * and takes no input. Each call asks the engine what to show at the current time; with no answer
 * it stops before touching the toolkit, otherwise circles go down first and labels on top. Begin
 * and End, the clip rectangle and the two style variables sit on toolkit stacks, so whatever is
 * pushed here is popped before returning.
 */
#include "ui/gui/touch_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "ui/gui/context.h"

namespace ui::gui {
namespace {

// The toolkit takes unmultiplied colours (its pass premultiplies them); the overlay's are
// premultiplied, and the opacity scales the alpha.
ImU32 toolkit_colour(const std::array<uint8_t, 4>& c, float opacity) {
    // Alpha 0 would divide by zero in the next step.
    if (c[3] == 0) return 0;
    // Premultiplied {64, 0, 0, 128} gives red 64 * 255 / 128 = 127; at opacity 0.5 its alpha
    // becomes 64. The cap holds a channel larger than its alpha at 255.
    auto channel = [&](uint8_t v) { return int(std::min(255, v * 255 / c[3])); };
    return IM_COL32(channel(c[0]), channel(c[1]), channel(c[2]), int(float(c[3]) * opacity + 0.5f));
}

}  // namespace

void draw_overlay(const engine::core::touch::TouchControls& controls, const engine::core::touch::Rect& view) {
    using namespace engine::core::touch;
    const std::optional<Overlay> painted = overlay(controls, view, Clock::now());
    if (!painted) return;
    // Asked only past the early return, so the requests end when the overlay does.
    GuiContext::current().request_repaint();
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::SetNextWindowPos({view.min_x, view.min_y});
    ImGui::SetNextWindowSize({view.width(), view.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("touch_stick", nullptr, kFlags);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // `false` replaces the window's own clip rectangle instead of intersecting with it.
    draw.PushClipRect({view.min_x, view.min_y}, {view.max_x, view.max_y}, false);
    for (const OverlayCircle& circle : painted->circles) {
        const ImU32 colour = toolkit_colour(circle.colour, painted->opacity);
        if (circle.filled) draw.AddCircleFilled({circle.centre.x, circle.centre.y}, circle.radius, colour, 48);
        else draw.AddCircle({circle.centre.x, circle.centre.y}, circle.radius, colour, 48, circle.outline_width);
    }
    ImFont* font = ImGui::GetFont();
    for (const OverlayLabel& label : painted->labels) {
        const char* begin = label.text.data();
        const char* end = begin + label.text.size();
        // AddText takes the top left corner, so the unwrapped text is measured and moved back by
        // half its size to sit on the centre.
        const ImVec2 box = font->CalcTextSizeA(label.size, FLT_MAX, 0, begin, end);
        draw.AddText(font, label.size, {label.centre.x - box.x / 2, label.centre.y - box.y / 2},
                     IM_COL32(255, 255, 255, int(255 * painted->opacity + 0.5f)), begin, end);
    }
    draw.PopClipRect();
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace ui::gui
