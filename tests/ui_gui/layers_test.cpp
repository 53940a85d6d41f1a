// How mod screens stack among the GUI's own windows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/layers.h"

using namespace ui::gui;

namespace {

// Where the window is in the toolkit's display order, back to front; -1 when it has none.
int display_index(const std::string& name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
    return window ? windows.index_from_ptr(windows.find(window)) : -1;
}

std::string layer_name(ui::gui::Id id) {
    char name[32];
    ImFormatString(name, sizeof name, "##layer%08x", id);
    return name;
}

}  // namespace

// A screen layer goes just above the background windows that are drawn: a layer that has
// stopped being drawn (the menu button while its menu is open, a screen closed) stays in the
// toolkit's list above the window that came up meanwhile, and must not lift the screen over it.
TEST(Layers, AScreenStaysUnderAWindowThatCameUpAfterALayerStoppedBeingDrawn) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const ui::gui::Id button = ui::gui::make_id("button"), screen = ui::gui::make_id("screen");
    const auto layer = [](ui::gui::Id id, ui::gui::Order order) {
        ui::gui::begin_layer(id, order, 0, 0, 100, 100, true, {0, 0, 100, 100});
        ui::gui::end_layer();
    };
    const auto body = [&](bool dialog, bool button_shown) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("game", nullptr, ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::End();
        if (dialog) {
            ImGui::Begin("dialog");
            ImGui::End();
        }
        if (button_shown) layer(button, ui::gui::Order::Foreground);
        layer(screen, ui::gui::Order::Middle);
    };
    double time = 0;
    for (const auto& [dialog, button_shown] : {std::pair{false, true}, {true, true}, {true, false}, {true, false}})
        gui.run({800, 600, 1, time += 0.1, {}}, [&] { body(dialog, button_shown); });
    gui.run({800, 600, 1, time += 0.1, {}}, [&] {
        const int dialog = display_index("dialog");
        ASSERT_GE(dialog, 0);
        EXPECT_LT(display_index(layer_name(screen)), dialog);
        EXPECT_GT(display_index(layer_name(screen)), display_index("game"));
        body(true, false);
    });
}
