#pragma once
// A headless GUI frame around the code panel over a mods folder of the test's own, driven by
// synthetic pointer and key events and read back through the accessibility tree.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "access_lookup.h"
#include "editor/code_panel.h"
#include "mod_host.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

struct CodePanelHarness {
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput out;
    double time = 0;
    float width = 800, height = 600;
    std::optional<std::pair<float, float>> insets;
    float top_space = 0;
    bool show_status_bar = true;

    CodePanelHarness() {
        host.start();
        gui.set_accessibility_output(true);
    }

    std::filesystem::path mods() const { return host.root / "mods"; }

    // Writes the file and opens it in a tab that is no preview unless asked.
    editor::EditorTab& open(std::string_view rel, std::string_view text, bool preview = false) {
        host.write_mod(rel, text);
        EXPECT_TRUE(editor.open_file(mods() / rel)) << rel;
        editor.tabs[editor.active].preview = preview;
        return editor.tabs[editor.active];
    }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}, double step = 0.05) {
        time += step;
        out = gui.run({width, height, 1, time, std::move(events)}, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, height});
            ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration);
            editor::code_panel::code_panel_ui(editor, *host.runner, insets, top_space, show_status_bar);
            ImGui::End();
        });
    }

    const ui::gui::AccessNode* node(std::string_view label) const { return access_lookup::node_labelled(out.accessibility, label); }
    std::vector<const ui::gui::AccessNode*> nodes(std::string_view label) const {
        return access_lookup::nodes_labelled(out.accessibility, label);
    }
    bool shows(std::string_view label) const { return node(label) != nullptr; }
    std::vector<std::string> labels_starting(std::string_view prefix) const {
        return access_lookup::labels_starting(out.accessibility, prefix);
    }

    // A point inside the node: its centre, or `from_left` points in from its left edge.
    std::pair<float, float> centre(std::string_view label, std::optional<float> from_left = std::nullopt) const {
        const auto point = access_lookup::point_in(node(label), from_left);
        EXPECT_TRUE(point) << "no node " << label;
        return point.value_or(std::pair{-1.0f, -1.0f});
    }

    // Presses and releases a button at a point over two frames.
    void click_at(float x, float y, ui::gui::PointerButton button = ui::gui::PointerButton::Primary, ui::gui::Modifiers mods = {}) {
        frame({ui::gui::input::ModifiersChanged{mods}, ui::gui::input::PointerMoved{x, y},
               ui::gui::input::PointerButtonEvent{x, y, button, true, mods}});
        frame({ui::gui::input::PointerButtonEvent{x, y, button, false, mods}});
    }
    void click(std::string_view label, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        const auto [x, y] = centre(label);
        click_at(x, y, button);
    }
    // A tab away from its close button.
    void click_tab(std::string_view title, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        const auto [x, y] = centre(title, 6.0f);
        click_at(x, y, button);
    }
    void hover(float x, float y) {
        frame({ui::gui::input::PointerMoved{x, y}});
        frame();
    }
};
