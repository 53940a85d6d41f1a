// The editor window each frame: the disk re-check, the save shortcut, one of the four layouts
// with its panels, the confirmation, the active mod for the sharing window and a moved mod.
// What the panels hold is drawn by their own parts.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>

#include "editor/active_mod.h"
#include "editor/area_panel.h"
#include "editor/code_panel.h"
#include "editor/confirm_dialog.h"
#include "editor/editor_bar.h"
#include "editor/game_window.h"
#include "editor/mod_tree.h"
#include "editor/sharing/account_sharing_window.h"
#include "editor/state_panel.h"
#include "editor/tabbed_layout.h"
#include "editor/window_layout.h"
#include "scripting/mods.h"
#include "ui/gui/context.h"
#include "ui/gui/text_edit.h"
#include "ui/gui/widgets.h"

namespace editor {

namespace {

constexpr float kBarHeight = 34;
constexpr float kSplitter = 6;

enum class Edge { Top, Bottom, Left, Right };

// Ctrl+S among the frame's events, taken out so no text field also sees it. It saves what was
// typed before it, so behind edits of this frame it waits for the next one.
bool take_save_chord(ui::gui::GuiContext& gui) {
    std::vector<ui::gui::GuiInputEvent>& events = gui.frame_input();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* k = std::get_if<ui::gui::input::Key>(&events[i]);
        if (!k || !k->pressed || k->repeat || k->key != ImGuiKey_S) continue;
        if (!(k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd)) continue;
        if (ui::gui::wait_for_edits_before(gui, i)) return false;
        events.erase(events.begin() + std::ptrdiff_t(i));
        return true;
    }
    return false;
}

// A panel along one edge of `area`, whose free side a splitter drags; the size lives in the
// GUI's memory under the panel's id and is clamped to the extent every frame. Returns the
// panel's rectangle and shrinks `area` by it.
sys::Rect edge_panel(const char* id, Edge edge, const PanelExtent& extent, bool resizable, sys::Rect& area) {
    // The window the editor is drawn in remembers the size the panel first got or the user
    // dragged it to. Only a drag changes it: while docked bars or a smaller window leave less
    // room the panel is shown clamped, and it comes back to that size once the room is back.
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    // By edge too, so a panel's width never comes back as its height.
    const ImGuiID key = ImGui::GetID(id) + static_cast<ImGuiID>(edge);
    float size = extent.clamp(*memory.GetFloatRef(key, extent.initial));
    sys::Rect panel = area;
    switch (edge) {
        case Edge::Top: panel.max_y = area.min_y + size, area.min_y = panel.max_y; break;
        case Edge::Bottom: panel.min_y = area.max_y - size, area.max_y = panel.min_y; break;
        case Edge::Left: panel.max_x = area.min_x + size, area.min_x = panel.max_x; break;
        case Edge::Right: panel.min_x = area.max_x - size, area.max_x = panel.min_x; break;
    }
    if (resizable) {
        const bool vertical = edge == Edge::Top || edge == Edge::Bottom;
        const float at = edge == Edge::Top ? panel.max_y : edge == Edge::Bottom ? panel.min_y
                         : edge == Edge::Left ? panel.max_x : panel.min_x;
        const ImVec2 at_min = vertical ? ImVec2{panel.min_x, at - kSplitter / 2} : ImVec2{at - kSplitter / 2, panel.min_y};
        const ImVec2 span = vertical ? ImVec2{std::max(panel.width(), 1.0f), kSplitter}
                                     : ImVec2{kSplitter, std::max(panel.height(), 1.0f)};
        // A window of its own above the panels on both sides of it, so it gets the pointer.
        ImGui::SetNextWindowPos(at_min);
        ImGui::SetNextWindowSize(span);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
        ImGui::Begin((std::string(id) + "##splitter").c_str(), nullptr, kPanelFlags | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar(2);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::InvisibleButton("drag", span);
        if (ImGui::IsItemHovered() || ImGui::IsItemActive())
            ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
        if (ImGui::IsItemActive()) {
            const ImVec2 delta = ImGui::GetIO().MouseDelta;
            const float moved = vertical ? delta.y : delta.x;
            size += (edge == Edge::Top || edge == Edge::Left) ? moved : -moved;
            memory.SetFloat(key, extent.clamp(size));
        }
        ImGui::End();
    }
    return panel;
}

// The state panel, when open, along the bottom or the right edge of `area`.
void state_panel_in(Editor& editor, const scripting::ModRunner& runner, bool along_bottom, sys::Rect& area) {
    if (!editor.state_open) return;
    const float available = along_bottom ? area.height() : area.width();
    const sys::Rect panel = edge_panel("state", along_bottom ? Edge::Bottom : Edge::Right,
                                       state_panel::panel_extent(along_bottom, available), true, area);
    in_panel("state", panel, [&] { state_panel::state_panel(editor, runner); });
}

// The inside of the editor panel: the bar, the file tree, the state panel and the code panel.
void editor_layout(Editor& editor, sys::Rect area, scripting::ModRunner& runner, engine::world::World& world) {
    const float width = area.width(), height = area.height();
    const bool narrow = width < kNarrowEditorWidth;
    world.host_areas["editor"] = area;
    const sys::Rect bar = edge_panel("editor_bar", Edge::Top, {kBarHeight, kBarHeight, kBarHeight}, false, area);
    world.host_areas["editor_toolbar"] = bar;
    in_panel("editor_bar", bar, [&] { editor_bar(editor, narrow, world); });
    const bool tree = !narrow || editor.tree_open;
    if (tree) {
        const sys::Rect files =
            narrow ? edge_panel("tree_drawer", Edge::Top, tree_drawer_extent(height - kBarHeight), true, area)
                   : edge_panel("tree", Edge::Left, tree_panel_extent(width), true, area);
        world.host_areas["editor_files"] = files;
        in_panel(narrow ? "tree_drawer" : "tree", files, [&] { tree::mod_tree(editor, runner, world); });
    }
    state_panel_in(editor, runner, narrow, area);
    world.host_areas["editor_code"] = area;
    in_panel("editor_code", area, [&] { code_panel::code_panel_ui(editor, runner, std::nullopt, 0, true); });
}

}  // namespace

void Editor::ui(engine::world::World& world, scripting::ModRunner& runner, const sys::Rect& area,
                const std::optional<sys::Rect>& window) {
    recheck_disk(runner, Clock::now());
    if (take_save_chord(ui::gui::GuiContext::current()) && active < tabs.size()) save_tab(active, runner);

    game_view_rect = sys::Rect{};
    game_view_layer.reset();
    code_takes_f3 = false;
    world.tabbed_editor = std::getenv("MORVIC_EDITOR_TABS") != nullptr;
    const float width = area.width(), height = area.height();
    const sys::Rect& shape = window.value_or(area);
    const WindowLayout layout =
        choose_layout(shape.width(), shape.height(), world.tabbed_editor, fill);
    switch (layout) {
        case WindowLayout::Tabbed: {
            world.host_areas["editor"] = area;
            // The state panel shares the Code view, which is then not split.
            sys::Rect views = area;
            if (view.kind == EditorView::Kind::Code) state_panel_in(*this, runner, true, views);
            tabbed_layout(*this, views, runner, world);
            if (pip_open) game_window(*this, tabbed_game_window_bounds(area, split_height));
            break;
        }
        case WindowLayout::Fill:
            editor_layout(*this, area, runner, world);
            if (pip_open) game_window(*this, area);
            break;
        case WindowLayout::Portrait:
        case WindowLayout::Side: {
            sys::Rect rest = area;
            const sys::Rect panel =
                edge_panel("editor", layout == WindowLayout::Portrait ? Edge::Bottom : Edge::Right,
                           editor_panel_extent(layout, width, height), true, rest);
            editor_layout(*this, panel, runner, world);
            game_view_rect = rest;
            break;
        }
    }
    confirm_dialog(*this, runner);

    const std::optional<cloud::ActiveModSummary> active = active_mod_summary(*this);
    const std::optional<cloud::publish::LocalMod> mod = active ? std::optional(cloud::local_mod(*active)) : std::nullopt;
    if (auto open = sharing::account_sharing_window(cloud, saves_folder, mods_dir, mod)) {
        runner.rescan_soon();
        open_file(*open);
    }
    pick_up_mod_move(*this, runner, world);
}

}  // namespace editor
