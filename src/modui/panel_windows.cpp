/*
 * Draws mod panels and the widgets in them. A panel is borrowed for writing, painted through
 * paint_panel, and split by draw_panel_bars into a top bar, a scrolling middle and a bottom bar,
 * whose widgets are grouped into rows and drawn one by one. Widgets are named by their index in
 * the panel's list throughout, which ties together placements, focus and ids. Callbacks collect in
 * one vector during drawing and join the world's queue after the last panel; a panel that fails
 * loses its own callbacks and is reported.
 */
#include "modui/panel_windows.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/components/show_screens.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/rows.h"
#include "modui/render_parts.h"

namespace modui {
namespace {

using engine::world::Panel;
using engine::world::Widget;
namespace wk = engine::world::widget_kind;

// What the layout needs of a widget, read without holding it.
struct Placement {
    bool usable = false;  // a free Widget
    bool visible = false, top = false, pinned = false, tab = false, in_line = false;
    std::size_t kind = 0;
};

// Compares the variant index of a default-made K with the stored one, so K needs a default
// constructor.
template <typename K>
bool is(const Placement& p) {
    return p.kind == engine::world::WidgetKind(K{}).index();
}

// A value that isn't a Widget, or one that can't be borrowed for reading now, gives the default
// placement, which callers skip as unusable. The borrow ends on return, before the widget is
// drawn.
Placement placement(const rune::Value& handle) {
    const auto shared = rune::Shared<Widget>::from(handle);
    if (!shared) return {};
    const auto w = shared->try_read();
    if (!w) return {};
    return {true, (*w)->visible, (*w)->top, (*w)->pinned, (*w)->tab, (*w)->in_line, (*w)->kind.index()};
}

void draw_one(std::uint64_t owner, std::size_t index, const rune::Value& handle, std::optional<std::size_t> focus,
              WidgetDrawContext& context) {
    // An empty focus equals no index, so no widget is then told to take the cursor.
    draw_widget(owner, index, handle, focus == index, context);
}

// The widgets at `order` as the items of one row.
void draw_row(ui::gui::Row& row, std::uint64_t owner, std::span<const std::size_t> order,
              std::span<const rune::Value> widgets, std::optional<std::size_t> focus, WidgetDrawContext& context) {
    for (const std::size_t index : order) {
        row.begin_item(index);
        draw_one(owner, index, widgets[index], focus, context);
        row.end_item();
    }
}

// Pinned widgets: a text box or area on a line of its own, the others in rows between them;
// a row with a model picker keeps the rest against its right edge and gives the pickers
// what is left.
void draw_bottom_bar(std::uint64_t owner, std::span<const std::size_t> bottom, std::span<const Placement> placements,
                     std::span<const rune::Value> widgets, std::optional<std::size_t> focus, WidgetDrawContext& context,
                     bool pack_right) {
    struct Group {
        bool text = false;
        std::vector<std::size_t> items;
    };
    std::vector<Group> groups;
    for (const std::size_t index : bottom) {
        const Placement& p = placements[index];
        const bool text = is<wk::TextBox>(p) || is<wk::TextArea>(p);
        // Starts a new group at a text field, after a text field, and at the very beginning.
        // Button, button, text box, button becomes {0, 1}, {2}, {3}.
        if (text || groups.empty() || groups.back().text) groups.push_back({text, {}});
        groups.back().items.push_back(index);
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    for (const Group& group : groups) {
        if (group.text) {
            draw_one(owner, group.items.front(), widgets[group.items.front()], focus, context);
            continue;
        }
        std::vector<std::size_t> pickers, others;
        for (const std::size_t index : group.items)
            (is<wk::ModelPicker>(placements[index]) ? pickers : others).push_back(index);
        // Without right packing, a group with a picker is laid out from left to right in its own
        // order, with no Row around it.
        if (!pickers.empty() && !pack_right) {
            for (std::size_t i = 0; i < group.items.size(); ++i) {
                if (i > 0) ImGui::SameLine();
                draw_one(owner, group.items[i], widgets[group.items[i]], focus, context);
            }
            continue;
        }
        if (pickers.empty()) {
            // The first item's index is part of the id, which keeps several rows of the same bar
            // apart.
            ui::gui::Row row(parts::widget_id("mod_bar_row", owner, group.items.front()), ui::gui::RowKind::Wrap, spacing,
                             ImGui::GetStyle().ItemSpacing.y);
            draw_row(row, owner, group.items, widgets, focus, context);
            continue;
        }
        ui::gui::Row row(parts::widget_id("mod_bar_row", owner, group.items.front()), ui::gui::RowKind::RightToLeft, spacing, 0);
        // The row fills from the right edge, so the last widget has to go in first. Picker, A, B
        // is drawn as B, A, picker and reads picker, A, B on screen; the picker comes last because
        // it takes the room left over.
        std::reverse(others.begin(), others.end());
        draw_row(row, owner, others, widgets, focus, context);
        draw_row(row, owner, pickers, widgets, focus, context);
    }
}

}  // namespace

// Moves the entries to the end of the queue, behind those already waiting. The caller's vector
// keeps its moved-from elements and shouldn't be queued again.
void queue_callbacks(engine::world::World& world, std::vector<engine::world::QueuedCallback>& callbacks) {
    world.callback_queue.insert(world.callback_queue.end(), std::make_move_iterator(callbacks.begin()),
                                std::make_move_iterator(callbacks.end()));
}

void paint_panel(engine::world::World& world, std::uint64_t owner, std::string_view title,
                 std::vector<engine::world::QueuedCallback>& callbacks, const std::function<void()>& paint) {
    // The vector is shared by all panels of one pass, so this count marks where the current
    // panel's callbacks begin.
    const std::size_t fired = callbacks.size();
    const std::optional<std::string> failure = ui::components::paint_for_mod(world, owner, paint);
    if (!failure) return;
    // Drops just what the failed panel added: with 2 callbacks before it and 3 from it, 2 remain.
    // Those of earlier panels are kept.
    callbacks.erase(callbacks.begin() + std::ptrdiff_t(fired), callbacks.end());
    world.mod_failures.emplace_back(owner, fmt::format("error in panel {}: {}", title, *failure));
}

// Groups the visible widgets that aren't excluded into rows, then draws each group. Grouping is
// finished before drawing starts, since the kind of row depends on the whole group.
void draw_widgets(std::uint64_t owner, std::span<const rune::Value> widgets, std::span<const std::size_t> excluded,
                  std::optional<std::size_t> focus, WidgetDrawContext& context) {
    std::vector<Placement> placements(widgets.size());
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (std::ranges::find(excluded, i) != excluded.end()) continue;
        // Stored under the widget's own index, so excluded widgets leave a default entry and the
        // indices still match.
        const Placement p = placements[i] = placement(widgets[i]);
        if (!p.usable || !p.visible) continue;
        const Placement* last = groups.empty() ? nullptr : &placements[groups.back().back()];
        // Compares with the last widget shown, so a hidden one in between doesn't split a row.
        // Label, inline button, tile, tile gives {0, 1} and {2, 3}. An inline widget with nothing
        // before it starts a group of its own.
        const bool joins = last && (p.in_line || (is<wk::Tile>(p) && is<wk::Tile>(*last)) || (p.tab && last->tab));
        if (joins)
            groups.back().push_back(i);
        else
            groups.push_back({i});
    }
    for (const std::vector<std::size_t>& group : groups) {
        if (group.size() == 1) {
            draw_one(owner, group.front(), widgets[group.front()], focus, context);
        } else if (is<wk::TextBox>(placements[group.front()])) {
            // The buttons after a text box stand in their own order at the right; the box
            // takes the rest of the row.
            ui::gui::Row row(parts::widget_id("mod_row", owner, group.front()), ui::gui::RowKind::RightToLeft, 8, 0);
            // Reversed because this row fills from the right: box, A, B goes in as B, A, box,
            // which leaves the box for last.
            std::vector<std::size_t> order(group.rbegin(), group.rend());
            draw_row(row, owner, order, widgets, focus, context);
        } else {
            ui::gui::Row row(parts::widget_id("mod_row", owner, group.front()), ui::gui::RowKind::Wrap, 12, 12);
            draw_row(row, owner, group, widgets, focus, context);
        }
    }
}

void draw_pinned_widgets(std::uint64_t owner, std::span<const std::size_t> bottom, std::span<const rune::Value> widgets,
                         std::optional<std::size_t> focus, WidgetDrawContext& context) {
    std::vector<Placement> placements;
    placements.reserve(widgets.size());
    // Covers all widgets and not just the bottom ones, because the bar looks placements up by
    // widget index.
    for (const rune::Value& handle : widgets) placements.push_back(placement(handle));
    draw_bottom_bar(owner, bottom, placements, widgets, focus, context, false);
}

void draw_panel_bars(std::uint64_t owner, std::string_view key_title, Panel& panel, WidgetDrawContext& context) {
    // Taking the request clears it, so a script's focus call acts on one drawing of the panel and
    // doesn't hold the cursor there.
    const std::optional<std::size_t> focus = std::exchange(panel.focus, std::nullopt);
    std::vector<rune::Value> widgets;
    widgets.reserve(panel.widgets.size());
    for (const auto& handle : panel.widgets) widgets.push_back(handle.value());
    std::vector<Placement> placements;
    placements.reserve(widgets.size());
    std::vector<std::size_t> top, bottom;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const Placement& p = placements.emplace_back(placement(widgets[i]));
        if (!p.usable || !p.visible) continue;
        // Tested before `pinned`, so a widget with both flags is shown once, in the top bar.
        if (p.top)
            top.push_back(i);
        else if (p.pinned)
            bottom.push_back(i);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    constexpr ImGuiChildFlags kBar = ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding;
    constexpr ImGuiWindowFlags kBarWindow = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (!top.empty()) {
        const std::string id = fmt::format("mod_panel_top {} {}", owner, key_title);
        if (ImGui::BeginChild(id.c_str(), {0, 0}, kBar, kBarWindow)) {
            ui::gui::Row row(ImGui::GetID("row"), ui::gui::RowKind::Wrap, style.ItemSpacing.x, style.ItemSpacing.y);
            draw_row(row, owner, top, widgets, focus, context);
        }
        // ImGui needs EndChild after each BeginChild, even when that returned false; the same
        // holds for the other bars.
        ImGui::EndChild();
    }
    // The bottom bar keeps the height it had last frame below the middle.
    const std::string bar_id = fmt::format("mod_panel_bar {} {}", owner, key_title);
    // Taken while the outer window is current. The write further down happens inside the bar's
    // child window and still reaches this storage through the reference.
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    const ImGuiID bar_height_key = ImGui::GetID(bar_id.c_str());
    // With 400 points available, a stored height of 48 and a spacing of 8, the middle gets 344. On
    // the first frame the stored height is 0, so the bar gets its proper room one frame later.
    const float bar_height = bottom.empty() ? 0 : memory.GetFloat(bar_height_key, 0) + style.ItemSpacing.y;
    const float middle = std::max(ImGui::GetContentRegionAvail().y - bar_height, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 6});
    const bool shown = ImGui::BeginChild("mod_panel_middle", {0, middle}, ImGuiChildFlags_AlwaysUseWindowPadding,
                                         ImGuiWindowFlags_AlwaysVerticalScrollbar);
    // The child has taken its padding by now; popping here keeps the value from reaching windows
    // opened inside it.
    ImGui::PopStyleVar();
    if (shown) {
        // Held at the bottom while the player leaves it there and the content grows.
        const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {style.ItemSpacing.x, 10});
        // Hidden and unusable widgets aren't in this list; draw_widgets leaves them out itself.
        std::vector<std::size_t> excluded = top;
        excluded.insert(excluded.end(), bottom.begin(), bottom.end());
        draw_widgets(owner, widgets, excluded, focus, context);
        ImGui::PopStyleVar();
        if (at_bottom && ImGui::GetScrollMaxY() > 0) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
    if (!bottom.empty()) {
        if (ImGui::BeginChild(bar_id.c_str(), {0, 0}, kBar, kBarWindow))
            draw_bottom_bar(owner, bottom, placements, widgets, focus, context, true);
        // Measured before EndChild, while the bar is still the current window.
        memory.SetFloat(bar_height_key, ImGui::GetWindowHeight());
        ImGui::EndChild();
    }
}

// Draws the open panels that float as windows of their own; docked, filling and modal ones are
// skipped. All of them share one callback vector, which is queued after the loop.
void draw_mod_panels(engine::world::World& world, const ViewRect& area, const CodeHighlighter& highlight) {
    std::vector<engine::world::QueuedCallback> callbacks;
    WidgetDrawContext context{world.folders.saves, callbacks, highlight};
    const float width = area.width(), height = area.height();
    for (const engine::world::PanelEntry& entry : world.panels) {
        const auto taken = entry.panel.try_write();
        // A panel that is borrowed elsewhere right now is left out of this frame instead of being
        // waited for.
        if (!taken) continue;
        Panel& panel = **taken;
        if (!panel.open || panel.docked || panel.fill || panel.modal) continue;
        // Leaves 16 points free in a small area: at a width of 300 the window starts 284 wide, at
        // 1000 it starts 360 wide.
        const float default_width = std::min(width - 16, 360.0f), default_height = std::min(height - 16, 420.0f);
        // The identity comes from the mod and the title the panel was made with, so a renamed
        // panel stays where it was.
        const std::string name = fmt::format("{}###mod_panel {} {:08x}", panel.title, entry.owner,
                                             ImHashStr(entry.title.data(), entry.title.size()));
        bool keep_open = true;
        paint_panel(world, entry.owner, entry.title, callbacks, [&] {
            // Position and size apply only when ImGui has nothing remembered for this window, so a
            // window the player moved stays put.
            ImGui::SetNextWindowPos({area.max_x - 8 - default_width, area.min_y + 8}, ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize({default_width, default_height}, ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSizeConstraints({0, 0}, {std::max(width, 1.0f), std::max(height, 1.0f)});
            if (ImGui::Begin(name.c_str(), &keep_open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
                ui::gui::keep_window_inside(area.min_x, area.min_y, area.max_x, area.max_y);
                const ImGuiID dock = ImGui::GetID("dock");
                const parts::Pressed pressed = parts::text_button(dock, "Dock", {}, true);
                if (pressed.hovered) ImGui::SetItemTooltip("Put this at the side of the screen");
                // The rest of the panel is still drawn in this window now; the test at the top of
                // the loop skips it from the next pass on.
                if (pressed.clicked) panel.docked = true;
                draw_panel_bars(entry.owner, entry.title, panel, context);
            }
            // Must run whatever Begin returned, so it stands outside the test.
            ImGui::End();
        });
        // Done after painting, so the close button also works on a panel whose painting failed.
        if (!keep_open) panel.open = false;
    }
    queue_callbacks(world, callbacks);
}

// Opens the panel and draws its bars into the current window, without one of its own. The title is
// compared with the one the panel was made with, not with the title shown.
void draw_panel_by_title(engine::world::World& world, std::string_view title, const CodeHighlighter& highlight) {
    std::vector<engine::world::QueuedCallback> callbacks;
    WidgetDrawContext context{world.folders.saves, callbacks, highlight};
    for (const engine::world::PanelEntry& entry : world.panels) {
        if (entry.title != title) continue;
        const auto taken = entry.panel.try_write();
        if (!taken) continue;
        (*taken)->open = true;
        paint_panel(world, entry.owner, entry.title, callbacks,
                    [&] { draw_panel_bars(entry.owner, entry.title, **taken, context); });
        // Stops after the first panel drawn. One that couldn't be borrowed doesn't count, so a
        // later panel with the same title may be drawn instead.
        break;
    }
    queue_callbacks(world, callbacks);
}

}  // namespace modui
