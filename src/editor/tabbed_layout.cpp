/*
 * Lays out the editor as a bar of view tabs above one view. tabbed_layout collects the docked mod
 * panels, leaves a panel view whose panel is gone, and then draws either the split Code view with
 * its sliding bar or a fixed bar with the chosen view below. Both ways go through view_bar, which
 * returns the bar's bottom edge as the top of what follows. The tabs change `editor.view` while
 * the bar is drawn, and the fixed layout reads it afterwards.
 */
#include "editor/tabbed_layout.h"

#include <imgui.h>

#include <algorithm>

#include "editor/area_panel.h"
#include "editor/bar_rows.h"
#include "editor/code_panel.h"
#include "editor/editor_bar.h"
#include "editor/highlight.h"
#include "editor/mod_tree.h"
#include "engine/world/ui_objects.h"
#include "ui/gui/context.h"
#include "modui/panel_windows.h"
#include "modui/render_parts.h"

namespace editor {

namespace {

constexpr float kViewBarHeight = 44;
constexpr float kMinStrip = 38, kMaxStrip = 96;
using Kind = EditorView::Kind;

// Built on the first call and kept, so the returned reference stays valid between frames.
const modui::CodeHighlighter& panel_highlighter() {
    static const modui::CodeHighlighter highlighter = highlight::highlight_by_language;
    return highlighter;
}

// An empty path stands for "no active tab", so the callers can compare results without checking
// the index.
std::filesystem::path active_path(const Editor& editor) {
    return editor.active < editor.tabs.size() ? editor.tabs[editor.active].path : std::filesystem::path();
}

// The split Code view: the bar over the code's top, slid up by `split_offset` as the code
// panel's toolbar slide moves it; the status bar shows while the bar is more than half out.
void split_code_view(Editor& editor, const sys::Rect& area, scripting::ModRunner& runner,
                     const std::vector<ModPanelTab>& panels, engine::world::World& world) {
    // Clamped before use, because the strip is both the bar's height and the limit of its slide.
    editor.game_strip = std::clamp(editor.game_strip, kMinStrip, kMaxStrip);
    editor.toolbar_slide.height = editor.game_strip;
    // 0 is fully shown and -game_strip fully slid out. With a strip of 60 and an offset of -60 the
    // bar ends exactly at the area's top, and the code gets the whole height.
    editor.toolbar_slide.offset = std::clamp(editor.split_offset, -editor.game_strip, 0.0f);
    const float bar_top = area.min_y + editor.toolbar_slide.offset;
    editor.split_height = view_bar(area, bar_top, editor.game_strip, editor, panels, world);
    // With a strip of 60 the status bar shows at an offset of -20 and not at -40.
    const bool status_bar = editor.toolbar_slide.offset > -0.5f * editor.game_strip;
    in_panel("editor_code_pane", {area.min_x, editor.split_height, area.max_x, area.max_y}, [&] {
        code_panel::code_panel_ui(editor, runner, std::pair{0.0f, 0.0f}, 0, status_bar);
    }, 0.0f);
    // Read back after the code panel has run, since the panel may have moved the slide; the next
    // frame starts from this offset.
    editor.split_offset = editor.toolbar_slide.offset;
}

}  // namespace

std::vector<ModPanelTab> docked_mod_panels(const engine::world::World& world) {
    std::vector<ModPanelTab> tabs;
    for (std::size_t at = 0; at < world.panels.size(); ++at) {
        const auto panel = world.panels[at].panel.try_read();
        // Closed panels stay in the list with `open` false, so their tabs can open them. A panel
        // that can't be read at the moment is left out for this frame.
        if (!panel || !(*panel)->docked || (*panel)->fill || (*panel)->modal) continue;
        // `at` is the index in world.panels, not in this list: if panel 0 is skipped, the first
        // tab holds position 1.
        tabs.push_back({(*panel)->title, at, (*panel)->open});
    }
    return tabs;
}

bool view_tab(std::string_view label, bool selected) {
    namespace parts = modui::parts;
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    parts::ButtonLook look = parts::ButtonLook::text_sized(14);
    look.min_size = {0, 30};
    look.radius = 7;
    look.stroke = false;
    look.selected = selected;
    if (selected) {
        look.fill = parts::scaled(style.selection_fill, 0.32f);
        look.text_color = style.selection_stroke.color;
    } else {
        look.fill = ui::gui::Color32{};
        look.text_color = parts::roles().strong;
    }
    // The label's range gives the tab its own id, since "view_tab" is the same for all. Both ends
    // are passed because a string_view need not end in a null.
    ImGui::PushID(label.data(), label.data() + label.size());
    const bool clicked = parts::text_button(ImGui::GetID("view_tab"), label, look, true).clicked;
    ImGui::PopID();
    return clicked;
}

void view_switch(Editor& editor, const std::vector<ModPanelTab>& panels, engine::world::World& world) {
    // Changes the horizontal gap alone; the vertical one is copied from the current style.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, ImGui::GetStyle().ItemSpacing.y});
    if (view_tab("Files", editor.view.kind == Kind::Files)) editor.view = {Kind::Files, {}};
    ImGui::SameLine();
    if (view_tab("Code", editor.view.kind == Kind::Code)) editor.view = {};
    ImGui::SameLine();
    // Not marked as selected while the game floats in its own window, even if the view is Game.
    if (view_tab("Game", editor.view.kind == Kind::Game && !editor.pip_open)) {
        // The game moves out of its floating window into the view.
        editor.pip_open = false;
        editor.view = {Kind::Game, {}};
    }
    ImGui::SameLine();
    for (const ModPanelTab& panel : panels) {
        if (view_tab(panel.title, editor.view == EditorView::panel(panel.title))) {
            editor.view = EditorView::panel(panel.title);
            // Uses the position taken when the list was built, so the world's panels must not be
            // reordered between docked_mod_panels and this call.
            if (!panel.open) world.set_panel_open_at(panel.position, true);
        }
        // Also runs after the last panel, which puts the file tabs on the same line.
        ImGui::SameLine();
    }
    editor::tab_bar_row(editor);
    ImGui::PopStyleVar();
    status_label(editor, Clock::now());
}

float view_bar(const sys::Rect& area, float top, float height, Editor& editor,
               const std::vector<ModPanelTab>& panels, engine::world::World& world) {
    ui::gui::Color32 fill = ui::gui::GuiContext::current().style().panel_fill;
    // Just the colour is meant to change, so the alpha is kept aside and put back after scaling.
    const std::uint8_t alpha = fill.a;
    fill = modui::parts::scaled(fill, 0.96f);
    fill.a = alpha;
    // Pushed before the panel begins, as a window takes its background colour when it is begun.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::gui::toolkit_color(fill));
    in_panel("editor_view_bar", {area.min_x, top, area.max_x, top + height},
             [&] { view_switch(editor, panels, world); });
    ImGui::PopStyleColor();
    return top + height;
}

void tabbed_layout(Editor& editor, const sys::Rect& area, scripting::ModRunner& runner,
                   engine::world::World& world) {
    // One list serves both the check below and the tabs, so the two agree within the frame.
    const std::vector<ModPanelTab> panels = docked_mod_panels(world);
    // A panel that was merely closed is still listed and keeps its view; one that was removed,
    // undocked or retitled sends the editor back to the default view.
    if (editor.view.kind == Kind::Panel &&
        std::ranges::none_of(panels, [&](const ModPanelTab& p) { return p.title == editor.view.panel_title; }))
        editor.view = {};
    // The sliding bar needs an open file and neither the state panel nor a review; otherwise Code
    // gets the fixed bar below.
    if (editor.view.kind == Kind::Code && !editor.tabs.empty() && !editor.state_open && !editor.review)
        return split_code_view(editor, area, runner, panels, world);

    // Clears the slide, so the split view starts with its bar fully shown when it comes back.
    editor.split_offset = 0;
    // The status line sits below the view tabs: the bar grows by its row while it shows.
    const bool status = editor.status && status_visible(*editor.status, Clock::now());
    // 44 without a status; with one, a line of text and its spacing are added.
    const float bar_height = kViewBarHeight + (status ? ImGui::GetTextLineHeightWithSpacing() : 0.0f);
    editor.split_height = view_bar(area, area.min_y, bar_height, editor, panels, world);
    const sys::Rect below{area.min_x, editor.split_height, area.max_x, area.max_y};
    // Reads the view after the bar was drawn, so a click on a tab already decides what fills the
    // space below in this frame.
    switch (editor.view.kind) {
        case Kind::Code:
            in_panel("editor_code_pane", below,
                     [&] { code_panel::code_panel_ui(editor, runner, std::nullopt, 0, true); }, 0.0f);
            break;
        // Draws nothing here; it just records where the game view belongs.
        case Kind::Game: editor.game_view_rect = below; break;
        case Kind::Panel:
            in_panel("editor_panel_pane", below,
                     [&] { modui::draw_panel_by_title(world, editor.view.panel_title, panel_highlighter()); }, 8.0f);
            break;
        case Kind::Files: {
            // Taken before the tree runs. Comparing paths rather than tab indices means that a tab
            // which merely moved does not count as a new pick.
            const std::filesystem::path before = active_path(editor);
            in_panel("editor_files_pane", below, [&] { tree::mod_tree(editor, runner, world); }, 8.0f);
            // A file picked here is what the user wants to see next.
            if (active_path(editor) != before) {
                editor.view = {};
                // Both copies of the offset are cleared, so the picked file opens with the bar
                // fully out.
                editor.split_offset = editor.toolbar_slide.offset = 0;
            }
            break;
        }
    }
}

}  // namespace editor
