// Every mod's corner buttons, in one row kept 16 points inside the bottom-right corner of the
// game view, above the game and the panel windows. A click queues the button's `when_clicked`
// for its mod and changes nothing on the button itself.
#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "modui/mod_panels.h"
#include "modui/render_parts.h"

namespace modui {
namespace {

constexpr float kCornerMargin = 16;
constexpr ImVec2 kMinButton{72, 44};

// One button of the row: the callback to queue when it was clicked.
std::optional<rune::Value> corner_button(const engine::world::Owned& entry, std::size_t index, bool& first) {
    const auto shared = rune::Shared<engine::world::Widget>::from(entry.value);
    if (!shared) return std::nullopt;
    const auto widget = shared->try_read();
    if (!widget || !(*widget)->visible) return std::nullopt;
    const engine::world::Widget& w = **widget;
    if (!first) ImGui::SameLine();
    first = false;
    parts::ButtonLook look = parts::ButtonLook::sized(kMinButton);
    look.text_size = 18;
    look.text_color = ui::gui::Color32{255, 255, 255, 255};
    look.selected = w.on;
    if (w.on) look.fill = ui::gui::GuiContext::current().style().selection_fill;
    const parts::Pressed pressed = parts::text_button(parts::widget_id("screen_button", entry.owner, index), w.text, look, w.enabled);
    if (!pressed.clicked || !callback_set(w.when_clicked)) return std::nullopt;
    return w.when_clicked;
}

}  // namespace

void draw_screen_buttons(engine::world::World& world, const ViewRect& view) {
    if (view.width() <= 0 || view.height() <= 0 || world.screen_buttons.empty()) return;
    std::vector<engine::world::QueuedCallback> clicks;
    ImGui::SetNextWindowPos({view.max_x - kCornerMargin, view.max_y - kCornerMargin}, ImGuiCond_Always, {1, 1});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 150));
    constexpr ImGuiWindowFlags kArea = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("screen_buttons", nullptr, kArea)) {
        ui::gui::raise_current_layer();
        bool first = true;
        for (std::size_t i = 0; i < world.screen_buttons.size(); ++i)
            if (std::optional<rune::Value> callback = corner_button(world.screen_buttons[i], i, first))
                clicks.push_back({"when_clicked", world.screen_buttons[i].owner, std::move(*callback)});
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);
    queue_callbacks(world, clicks);
}

}  // namespace modui
