/*
 * Draws a button by hand with ImGui's internals: it claims a rectangle, lets ImGui judge the
 * mouse, paints the fill and the dot or ring, then describes the result for accessibility. It
 * holds no state; the caller passes `on` and flips it after a click.
 */
#include "editor/bar_controls.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui/context.h"

namespace editor::tree {

bool focus_toggle(bool on) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = window->DC.CursorPos;
    // With a horizontal padding of 4 the width is max(22, 8) = 22; with 14 it is 28.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // An empty label: the button is its padding, kept at least 22 by 20 for the icon.
    const ImRect r(at, {at.x + std::max(22.0f, 2 * padding.x), at.y + std::max(20.0f, 2 * padding.y)});
    const ImGuiID id = ImGui::GetID("focus_toggle");
    ImGui::ItemSize(r, padding.y);
    // A clipped button still takes its space, claimed by ItemSize above, but is neither painted
    // nor clickable.
    if (!ImGui::ItemAdd(r, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(r, id, &hovered, &held);
    // The pressed look needs the mouse still over the button; dragged off while held, it goes back
    // to the inactive look.
    const ui::gui::WidgetVisuals& v = held && hovered ? style.active : hovered ? style.hovered : style.inactive;
    ImDrawList& painter = *window->DrawList;
    painter.AddRectFilled(r.Min, r.Max, ui::gui::toolkit_color(on ? style.selection_fill : v.weak_bg_fill), v.rounding);
    if (v.bg_stroke.width > 0)
        painter.AddRect(r.Min, r.Max, ui::gui::toolkit_color(v.bg_stroke.color), v.rounding, 0, v.bg_stroke.width);
    const ImVec2 p = r.GetCenter();
    if (on) {
        painter.AddCircleFilled(p, 5, ui::gui::toolkit_color(style.selection_fill));
        painter.AddCircleFilled({p.x - 1.5f, p.y - 1.5f}, 1.5f, ui::gui::toolkit_color({200, 200, 200, 200}));
    } else {
        painter.AddCircle(p, 5, ui::gui::toolkit_color(v.fg_stroke.color), 0, 1.4f);
    }

    const char* tooltip = on ? "Focused view on: showing only edited files (click to show all)" : "Focus on edited files";
    if (hovered) ImGui::SetTooltip("%s", tooltip);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    // The label stays the same in both states; `selected` and the description tell them apart.
    node.label = "Focus on edited files";
    node.description = tooltip;
    node.selected = on;
    node.actions.push_back(ui::gui::AccessAction::Focus);
    ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
    return clicked;
}

}  // namespace editor::tree
