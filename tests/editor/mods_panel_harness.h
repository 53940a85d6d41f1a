#pragma once
// Headless GUI frames of the editor's mods panel over a mods folder of the test's own with a
// real mod runner: the tree with its header and the new mod dialog, each frame rebuilding the
// editor's lists as the editor window does, read back through the accessibility tree.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "access_lookup.h"
#include "editor/mod_tree.h"
#include "mod_host.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

struct ModsPanelHarness {
    ModHost host;
    editor::Editor editor{host.root / "mods"};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    ui::gui::GuiFrameOutput out;
    double time = 0;
    float width = 360, height = 600;

    // The mods are written before the runner starts, so its first scan finds them.
    explicit ModsPanelHarness(const std::vector<std::pair<std::string, std::string>>& files = {}) {
        for (const auto& [rel, text] : files) host.write_mod(rel, text);
        host.start();
        host.frame();  // loads them
        gui.set_accessibility_output(true);
        frame();
        ImGui::GetIO().ConfigInputTrickleEventQueue = false;
    }

    std::filesystem::path mods() const { return host.root / "mods"; }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        time += 0.05;
        out = gui.run({width, height, 1, time, std::move(events)}, [&] {
            editor.recheck_disk(*host.runner, editor::Clock::now());
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({width, height});
            ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
            editor::tree::mod_tree(editor, *host.runner, host.world);
            ImGui::End();
            editor.new_mod_dialog(*host.runner, host.world);
        });
    }
    // Two frames: windows that size themselves and right-aligned rows settle in the second.
    void frames() {
        frame();
        frame();
    }

    std::vector<const ui::gui::AccessNode*> nodes(std::string_view label) const {
        return access_lookup::nodes_labelled(out.accessibility, label);
    }
    const ui::gui::AccessNode* node(std::string_view label) const { return access_lookup::node_labelled(out.accessibility, label); }
    bool shows(std::string_view label) const { return node(label) != nullptr; }
    std::vector<std::string> labels_starting(std::string_view prefix) const {
        return access_lookup::labels_starting(out.accessibility, prefix);
    }
    std::string description(std::string_view label) const {
        const ui::gui::AccessNode* n = node(label);
        EXPECT_NE(n, nullptr) << "no node " << label;
        return n && n->description ? *n->description : "";
    }
    // The top edge of a node, to tell the order of rows.
    float top(std::string_view label) const {
        const ui::gui::AccessNode* n = node(label);
        EXPECT_TRUE(n && n->bounds) << "no node " << label;
        return n && n->bounds ? (*n->bounds)[1] : -1;
    }
    std::pair<float, float> centre(std::string_view label) const {
        const auto point = access_lookup::point_in(node(label));
        EXPECT_TRUE(point) << "no node " << label;
        return point.value_or(std::pair{-1.0f, -1.0f});
    }
    void click_at(float x, float y, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, button, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, button, false, {}}});
        frame();  // what the click changed shows from the next frame
    }
    void click(std::string_view label, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        const auto [x, y] = centre(label);
        click_at(x, y, button);
    }
    void press(ImGuiKey key) {
        frame({ui::gui::input::Key{key, true, false, {}}});
        frame({ui::gui::input::Key{key, false, false, {}}});
    }
};
