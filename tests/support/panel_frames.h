#pragma once
// Headless GUI frames over a World's tool panels with synthetic input: clicks at the middle of
// an accessibility node, the nodes of the last frame's tree by label, and what was queued.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/slots.h"
#include "editor/highlight.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "panel_objects.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/panel_windows.h"

inline const modui::CodeHighlighter kHighlight = editor::highlight::highlight_by_language;
inline const rune::Value kCallback = rune::Value::i64(7);  // anything but unit counts as set

inline engine::world::Panel floating() {
    engine::world::Panel panel;
    panel.open = true;
    panel.docked = false;
    return panel;
}

class PanelFrames : public testing::Test {
protected:
    void SetUp() override {
        // Modal panels and choice menus draw the editor's pieces through the shell's slots.
        app::fill_slots();
        gui.set_accessibility_output(true);
    }

    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        time += 1.0 / 60;
        const ui::gui::GuiFrameOutput out = gui.run({screen.x, screen.y, 1, time, std::move(events)}, [&] {
            if (body)
                body();
            else
                modui::draw_mod_panels(world, {0, 0, 800, 600}, kHighlight);
        });
        tree = out.accessibility;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // The described nodes whose label is `label`, in tree order.
    std::vector<ui::gui::AccessNode> nodes(const std::string& label) const {
        std::vector<ui::gui::AccessNode> found;
        if (tree)
            for (const auto& [id, node] : tree->nodes)
                if (node.label == label && node.bounds) found.push_back(node);
        return found;
    }
    ui::gui::AccessNode node(const std::string& label) const {
        const auto found = nodes(label);
        EXPECT_EQ(found.size(), 1u) << label;
        return found.empty() ? ui::gui::AccessNode{} : found.front();
    }
    ImVec2 centre(const std::string& label) const {
        const auto b = *node(label).bounds;
        return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2};
    }

    void click(ImVec2 at, ui::gui::PointerButton button = ui::gui::PointerButton::Primary) {
        frame({ui::gui::input::PointerMoved{at.x, at.y}});
        frame({ui::gui::input::PointerButtonEvent{at.x, at.y, button, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{at.x, at.y, button, false, {}}});
        frame();
    }
    void click(const std::string& label) { click(centre(label)); }

    // The middle of the text field whose hint is `hint`.
    ImVec2 field(const std::string& hint) const {
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.placeholder == hint && n.bounds)
                    return {((*n.bounds)[0] + (*n.bounds)[2]) / 2, ((*n.bounds)[1] + (*n.bounds)[3]) / 2};
        ADD_FAILURE() << "no field " << hint;
        return {};
    }

    // Moves the window of the panel now titled `title`, and resizes it.
    void move_window(const std::string& title, ImVec2 to, std::optional<ImVec2> size = std::nullopt) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(gui.toolkit());
        for (ImGuiWindow* w : gui.toolkit()->Windows)
            if (std::string_view(w->Name).starts_with(title + "###") && !(w->Flags & ImGuiWindowFlags_ChildWindow)) {
                ImGui::SetWindowPos(w, to);
                if (size) ImGui::SetWindowSize(w, *size);
            }
        ImGui::SetCurrentContext(previous);
        frames(2);
    }

    ui::gui::input::Key key(ImGuiKey k, bool pressed) { return {k, pressed, false, {}}; }

    // The handler names and owners queued so far.
    std::vector<std::pair<std::string, engine::world::ModIndex>> queued() const {
        std::vector<std::pair<std::string, engine::world::ModIndex>> out;
        for (const engine::world::QueuedCallback& c : world.callback_queue) out.emplace_back(c.handler, c.owner);
        return out;
    }

    rune::Shared<engine::world::Widget> add(engine::world::PanelEntry& entry, engine::world::WidgetKind kind, std::string text, rune::Value when = kCallback) {
        rune::Shared<engine::world::Widget> widget = host_widget(std::move(kind), std::move(text), when);
        (*entry.panel.try_write())->widgets.push_back(widget);
        return widget;
    }
    engine::world::PanelEntry& panel(std::string title, engine::world::ModIndex owner) {
        world.panels.push_back(host_panel(std::move(title), owner, floating()));
        return world.panels.back();
    }

    engine::world::World world;
    ImVec2 screen{800, 600};
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    std::optional<ui::gui::TreeUpdate> tree;
    std::function<void()> body;
};
