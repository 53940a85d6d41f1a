// Docked tool panels: one resizable bar per panel along the right of the region, or along its
// bottom while the region is narrow, each with a header of its title, "float" and "close".
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "modui/icons.h"
#include "modui/mod_panels.h"
#include "modui/panel_geometry.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace modui {
namespace {

using engine::world::Panel;

// The assistant's panel lives beside the editor, so it docks only while the editor shows;
// the editor's tabbed layout shows the docked panels itself.
bool docked_here(std::string_view key_title, const Panel& panel, const engine::world::World& world) {
    if (!panel.open || !panel.docked || panel.fill || panel.modal) return false;
    return world.app_flags.editor_shown ? !world.editor_tabs : key_title != "Assistant";
}

void dock_header(Panel& panel) {
    // The title gives way to the buttons when the bar is narrow.
    const float room = ImGui::GetContentRegionAvail().x - right_aligned_width("dock_header") - ImGui::GetStyle().ItemSpacing.x;
    parts::line_label(panel.title, ImGui::GetFontSize(), parts::roles().strong, std::max(room, 1.0f));
    right_aligned("dock_header", [&] {
        if (icons::icon_button("float", "Make this a window you can move").clicked) panel.docked = false;
        ImGui::SameLine();
        if (icons::icon_button("close", "Close", fmt::format("Close {}", panel.title)).clicked) panel.open = false;
    });
}

}  // namespace

void draw_mod_dock(ui::gui::Box& region, engine::world::World& world, const CodeHighlighter& highlight,
                   const DockRoom& keep) {
    std::vector<engine::world::QueuedCallback> callbacks;
    WidgetDrawContext context{world.folders.saves, callbacks, highlight};
    // Every bar of the frame is placed by the region as it was before the first one.
    const DockPlacement place = dock_placement(region.max_x - region.min_x, region.max_y - region.min_y);
    constexpr ImGuiWindowFlags kBar = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    const bool right = place.side == ui::gui::BarSide::Right;
    std::size_t later = 0;
    for (const engine::world::PanelEntry& entry : world.panels)
        if (const auto panel = entry.panel.try_read(); panel && docked_here(entry.title, **panel, world)) ++later;
    for (const engine::world::PanelEntry& entry : world.panels) {
        const auto taken = entry.panel.try_write();
        if (!taken || !docked_here(entry.title, **taken, world)) continue;
        Panel& panel = **taken;
        const std::string id = fmt::format("mod_dock {} {}", entry.owner, entry.title);
        const ui::gui::Id bar_id = ui::gui::make_id(id);
        const float free = right ? region.max_x - region.min_x : region.max_y - region.min_y;
        const ui::gui::BarRange range = bar_range_within(place.range, free, right ? keep.width : keep.height,
                                                         right ? keep.least_width : keep.least_height, --later);
        const ui::gui::Box bar = ui::gui::take_bar(bar_id, region, place.side, range);
        const std::string name = fmt::format("{}###{:08x}", panel.title, bar_id);
        paint_panel(world, entry.owner, entry.title, callbacks, [&] {
            ImGui::SetNextWindowPos({bar.min_x, bar.min_y});
            ImGui::SetNextWindowSize({std::max(bar.max_x - bar.min_x, 1.0f), std::max(bar.max_y - bar.min_y, 1.0f)});
            if (ImGui::Begin(name.c_str(), nullptr, kBar)) {
                ui::gui::bar_edge(bar_id, bar, place.side, range);
                dock_header(panel);
                ImGui::Separator();
                draw_panel_bars(entry.owner, entry.title, panel, context);
            }
            ImGui::End();
        });
    }
    queue_callbacks(world, callbacks);
}

}  // namespace modui
