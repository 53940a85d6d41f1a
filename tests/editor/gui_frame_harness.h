#pragma once
// Headless GUI frames of 400 x 300 around a body in one full-size window, driven by synthetic
// pointer events and read back through the accessibility tree.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

struct GuiFrameHarness {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput out;
    double time = 0;
    // Events of one frame all apply in it, so a click and a key can meet in one frame.
    GuiFrameHarness() {
        gui.set_accessibility_output(true);
        frame([] { ImGui::GetIO().ConfigInputTrickleEventQueue = false; });
    }

    void frame(const std::function<void()>& body, std::vector<ui::gui::GuiInputEvent> events = {}) {
        out = gui.run({400, 300, 1, time += 0.05, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 300});
            ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }
    std::vector<std::pair<ui::gui::NodeId, const ui::gui::AccessNode*>> nodes(std::string_view label) const {
        std::vector<std::pair<ui::gui::NodeId, const ui::gui::AccessNode*>> found;
        for (const auto& [id, n] : out.accessibility->nodes)
            if (n.label == label) found.emplace_back(id, &n);
        return found;
    }
    const ui::gui::AccessNode& node(std::string_view label) const {
        const auto found = nodes(label);
        EXPECT_FALSE(found.empty()) << label;
        static const ui::gui::AccessNode none;
        return found.empty() ? none : *found.front().second;
    }
    bool shows(std::string_view label) const { return !nodes(label).empty(); }
    // Presses and releases the primary button at a point, running the body each frame.
    void click(const std::function<void()>& body, float x, float y) {
        frame(body, {ui::gui::input::PointerMoved{x, y}});
        frame(body, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame(body, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }
    // The same at the centre of the node labelled so.
    void click(const std::function<void()>& body, std::string_view label) {
        const ui::gui::AccessNode& n = node(label);
        ASSERT_TRUE(n.bounds) << label;
        const auto& b = *n.bounds;
        click(body, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
    }
};
