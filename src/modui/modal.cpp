// Modal tool panels: each a toolkit modal centred on the screen over a dimmed backdrop. Modals
// open while others are open nest inside them, so the toolkit ranks the later one topmost;
// the topmost closes by its close button, a click on the backdrop or Escape.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "modui/mod_panels.h"
#include "modui/panel_geometry.h"
#include "modui/panel_pieces.h"
#include "modui/render_parts.h"

namespace modui {
namespace {

using engine::world::Panel;
using engine::world::PanelEntry;

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_AlwaysAutoResize;

ImGuiID modal_id(const PanelEntry& entry) {
    const std::string text = fmt::format("mod_modal {} {}", entry.owner, entry.title);
    return ImHashStr(text.data(), text.size());
}

struct ModalWalk {
    std::vector<ImGuiID> ids;  // of every panel's modal, shown or not
    float width;
    float screen_height;
    WidgetDrawContext& context;
    engine::world::World& world;
};

// The modal of shown[0], with the later ones nested inside it.
void draw_modal(ModalWalk& walk, std::span<const PanelEntry* const> shown) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const int level = g.BeginPopupStack.Size;
    if (shown.empty()) {
        // A modal of ours left open at this level belongs to a panel that is no modal any more.
        if (g.OpenPopupStack.Size > level && std::ranges::find(walk.ids, g.OpenPopupStack[level].PopupId) != walk.ids.end())
            ImGui::ClosePopupToLevel(level, true);
        return;
    }
    const PanelEntry& entry = *shown.front();
    const auto taken = entry.panel.try_write();
    if (!taken) return draw_modal(walk, shown.subspan(1));
    Panel& panel = **taken;
    std::vector<rune::Value> widgets;
    widgets.reserve(panel.widgets.size());
    for (const auto& handle : panel.widgets) widgets.push_back(handle.value());
    const std::optional<std::size_t> focus = std::exchange(panel.focus, std::nullopt);
    bool close = false;

    const ImGuiID id = modal_id(entry);
    if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSizeConstraints({walk.width, 0}, {walk.width, std::max(screen.y, 1.0f)});
    if (!ImGui::BeginPopupEx(id, kModal)) return;
    const auto& modal_body = panel_pieces().modal_body;
    if (modal_body) modal_body(panel, walk.width - 2 * ImGui::GetStyle().WindowPadding.x, walk.screen_height, close, [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 8});
        paint_panel(walk.world, entry.owner, entry.title, walk.context.callbacks,
                    [&] { draw_widgets(entry.owner, widgets, {}, focus, walk.context); });
        ImGui::PopStyleVar();
    });
    draw_modal(walk, shown.subspan(1));
    if (close || ui::gui::topmost_modal_dismissed()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Also when a widget inside asked the toolkit to close the modal.
    if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) panel.open = false;
}

}  // namespace

void draw_mod_modal(engine::world::World& world, const CodeHighlighter& highlight) {
    std::vector<engine::world::QueuedCallback> callbacks;
    WidgetDrawContext context{world.folders.saves, callbacks, highlight};
    std::vector<const PanelEntry*> shown;
    std::vector<ImGuiID> ids;
    for (const PanelEntry& entry : world.panels) {
        ids.push_back(modal_id(entry));
        const auto panel = entry.panel.try_read();
        if (panel && (*panel)->open && (*panel)->modal) shown.push_back(&entry);
    }
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    ModalWalk walk{std::move(ids), modal_width(screen.x), screen.y, context, world};
    draw_modal(walk, shown);
    queue_callbacks(world, callbacks);
}

}  // namespace modui
