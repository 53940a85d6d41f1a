/*
 * Paints the editor's tree rows and tabs by hand on the window's draw list, and wraps a few stock
 * controls. A painted widget first registers its rectangles through interact, describes each for
 * screen readers right after, and only then draws, since the colours depend on the hover results.
 * Where a small target lies inside a larger one, the small one is registered first so that it gets
 * the pointer. Results go back to the caller as return values or through a reference.
 */
#include "editor/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/gui/context.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/widgets.h"

namespace editor {
namespace {

using ui::gui::Color32;

constexpr double kLongTouchSeconds = 0.5;

// Alpha is scaled with the other channels, so a factor below 1 also makes the colour more
// transparent: 200 at 0.45 becomes 90.
Color32 scaled(Color32 c, float factor) {
    const auto f = [&](std::uint8_t v) { return std::uint8_t(std::clamp(std::lround(v * factor), 0L, 255L)); };
    return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

ImU32 col(Color32 c) { return ui::gui::toolkit_color(c); }

// Rows share one seed, so the whole-pixel height tells them apart: rows at 100 and 121 get
// different ids. The clamp comes before the cast because converting a float outside the range of
// int is undefined.
ImGuiID combined(ImGuiID seed, float y) {
    const int whole = int(std::clamp(double(y), double(INT_MIN), double(INT_MAX)));
    return ImHashData(&whole, sizeof whole, seed);
}

// Adds the rectangle as an item (`sized`: it also takes its room in the layout) and reads
// what the pointer did to it; the item is then the last one for describing it.
WidgetResponse interact(const ImRect& r, ImGuiID id, bool sized) {
    // Without this step the item lies over the layout and leaves the cursor where it was, as the
    // arrow and the close button need.
    if (sized) ImGui::ItemSize(r);
    ImGui::ItemAdd(r, id);
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(r, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    const ImGuiIO& io = ImGui::GetIO();
    WidgetResponse out;
    out.rect = {r.Min.x, r.Min.y, r.Max.x, r.Max.y};
    out.hovered = hovered;
    out.clicked = pressed;
    out.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    out.middle_clicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
    out.secondary_clicked = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    // True just on the frame that crosses the threshold, for example from 0.49 to 0.51 seconds, so
    // one hold reports once. A drag cancels it.
    const double down = io.MouseDownDuration[0], before = io.MouseDownDurationPrev[0];
    out.long_touched = held && before < kLongTouchSeconds && down >= kLongTouchSeconds &&
                       !ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    return out;
}

void describe(ui::gui::AccessNode node, ImGuiID id) { ui::gui::GuiContext::current().describe_last_item(std::move(node), id); }

// A max_width of INFINITY leaves the text its natural width; a finite one limits what the single
// row may take.
ui::gui::LayoutJob one_row_job(std::string_view text, ui::gui::TextFace face, float size, Color32 color,
                               float max_width) {
    ui::gui::LayoutJob job;
    ui::gui::TextFormat format;
    format.face = face;
    format.size = size;
    format.color = color;
    job.append(text, format);
    job.wrap_width = max_width;
    job.max_rows = 1;
    return job;
}

// Tests the place alone and ignores which item holds the pointer, so a row stays highlighted while
// the pointer is over its arrow.
bool pointer_in(const ImRect& r) { return ImGui::IsMouseHoveringRect(r.Min, r.Max); }

}  // namespace

namespace widgets {

std::string row_accessible_label(std::string_view label) {
    constexpr std::string_view off = "  (off)";
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = label.find(off, at);
        // On the last pass found is npos and the count is huge; substr cuts it to what remains, so
        // the tail is added before the return.
        out += label.substr(at, found - at);
        if (found == std::string_view::npos) return out;
        out += ", off";
        at = found + off.size();
    }
}

std::pair<WidgetResponse, int> tree_rows(int depth, bool selected, int fold_state, const RowLabel& label,
                                         std::string_view tooltip, const std::optional<RowBadge>& badge) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = window->DC.CursorPos;
    // At least 1 wide, so the row still has a rectangle when no room is left.
    const ImRect row(at, {at.x + std::max(ImGui::GetContentRegionAvail().x, 1.0f), at.y + kTreeRowHeight});
    const float cy = (row.Min.y + row.Max.y) / 2;
    // Each level indents by 14: at depth 2 the arrow's column starts 32 from the row's left edge
    // and the label 16 further, at 48.
    float x = row.Min.x + 4 + float(depth) * 14;
    const std::string spoken = row_accessible_label(label.text);

    // The arrow goes in first, so that a click on it folds without also picking the row.
    int arrow_result = kLeaf;
    std::optional<std::pair<ImVec2, bool>> arrow;  // centre, hovered
    if (fold_state == kClosed || fold_state == kOpen) {
        const ImVec2 centre{x + 7, cy};
        const ImRect hit({centre.x - 7, centre.y - 7}, {centre.x + 7, centre.y + 7});
        const ImGuiID arrow_id = combined(ImGui::GetID("arrow"), row.Min.y);
        // Not sized, because the row below takes the layout room for both; sizing the arrow too
        // would push the following rows down.
        const WidgetResponse r = interact(hit, arrow_id, false);
        ui::gui::AccessNode node;
        node.role = ui::gui::Role::Button;
        node.label = std::string(fold_state == kClosed ? "Expand " : "Collapse ") + spoken;
        node.actions.push_back(ui::gui::AccessAction::Focus);
        describe(std::move(node), arrow_id);
        // Swaps kClosed (0) and kOpen (1). A leaf never gets here and keeps kLeaf as its result.
        if (r.clicked) arrow_result = 1 - fold_state;
        arrow = {centre, r.hovered};
    }
    const ImGuiID row_id = combined(ImGui::GetID("tree_row"), row.Min.y);
    const WidgetResponse response = interact(row, row_id, true);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = spoken;
    if (!tooltip.empty()) node.description = std::string(tooltip);
    // Left unset for a leaf, so it isn't announced as something that can fold.
    if (arrow) node.expanded = fold_state == kOpen;
    node.selected = selected;
    node.actions.push_back(ui::gui::AccessAction::Focus);
    describe(std::move(node), row_id);

    // Later shapes cover earlier ones, so the background goes down first, then the arrow, the
    // label and the badge.
    ImDrawList& list = *window->DrawList;
    if (selected) {
        list.AddRectFilled(row.Min, row.Max, col(scaled(style.selection_fill, 0.45f)));
        list.AddRectFilled(row.Min, {row.Min.x + 3, row.Max.y}, col(style.selection_fill));
    } else if (pointer_in(row) && ImGui::IsWindowHovered()) {
        list.AddRectFilled(row.Min, row.Max, col(style.hovered.weak_bg_fill));
    }
    if (arrow) {
        const auto [c, hovered] = *arrow;
        const ImU32 colour = col(hovered ? style.strong_text_color() : scaled(style.text_color(), 0.7f));
        ImVec2 points[3];
        if (fold_state == kOpen)
            points[0] = {c.x - 3.5f, c.y - 1.5f}, points[1] = {c.x, c.y + 2}, points[2] = {c.x + 3.5f, c.y - 1.5f};
        else
            points[0] = {c.x - 1.5f, c.y - 3.5f}, points[1] = {c.x + 2, c.y}, points[2] = {c.x - 1.5f, c.y + 3.5f};
        list.AddConvexPolyFilled(points, 3, colour);
        list.AddPolyline(points, 3, colour, ImDrawFlags_Closed, 1.4f);
    }
    // Added for leaves as well, so labels at the same depth line up with or without an arrow.
    x += 16;

    std::optional<ui::gui::LayoutJob> badge_job;
    float badge_room = 0;
    std::optional<ui::gui::Galley> badge_galley;
    // The badge is measured before the label because its width plus 8 comes off the label's room.
    // In a row 200 wide at depth 0, a badge 30 wide leaves the label 200 - 20 - 6 - 38 = 136,
    // ending at 156, and the badge starts at 164.
    if (badge) {
        badge_job = one_row_job(badge->text, ui::gui::TextFace::Proportional, 11, badge->color, INFINITY);
        badge_galley = ui::gui::layout(*badge_job);
        badge_room = badge_galley->width + 8;
    }
    const Color32 text_colour =
        label.color.value_or(selected ? style.strong_text_color() : style.text_color());
    const ui::gui::LayoutJob job = one_row_job(label.text, ui::gui::TextFace::Proportional, ImGui::GetFontSize(),
                                               text_colour, std::max(0.0f, row.Max.x - x - 6 - badge_room));
    const ui::gui::Galley galley = ui::gui::layout(job);
    const float label_y = cy - galley.height / 2;
    ui::gui::paint(list, x, label_y, job, galley);
    if (label.strikethrough)
        list.AddLine({x, cy}, {x + galley.width, cy}, col(text_colour), 1.0f);
    if (badge) {
        // In a very narrow row the badge would start left of the label's own start; the max stops
        // it there.
        const float bx = std::max(x, row.Max.x - badge_galley->width - 6);
        ui::gui::paint(list, bx, cy - badge_galley->height / 2, *badge_job, *badge_galley);
    }
    // The view need not end in a null, so its length is passed along, and a percent sign in it is
    // printed as it is.
    if (!tooltip.empty() && response.hovered) ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
    return {response, arrow_result};
}

std::pair<WidgetResponse, int> tree_rows(int depth, bool selected, int fold_state, const RowLabel& label) {
    return tree_rows(depth, selected, fold_state, label, {}, std::nullopt);
}

}  // namespace widgets

// The whole tab is sized from its title, so the title is laid out before anything is registered.
// Preview tabs differ only in their italic face.
TabResponses tab_button(std::string_view title, bool active, bool unsaved, bool preview, std::string_view id_source) {
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const Color32 title_colour = active ? style.strong_text_color() : style.text_color();
    const ui::gui::LayoutJob job =
        one_row_job(title, preview ? ui::gui::TextFace::Italic : ui::gui::TextFace::Proportional,
                    ImGui::GetFontSize(), title_colour, INFINITY);
    const ui::gui::Galley galley = ui::gui::layout(job);
    const ImVec2 at = window->DC.CursorPos;
    // Of the extra 40, 10 lie left of the title and 30 right of it for the close mark. A title 60
    // wide gives a tab 100 wide with the mark centred at 82.
    const ImRect tab(at, {at.x + galley.width + 40, at.y + galley.height + 12});
    const ImVec2 p{tab.Max.x - 18, (tab.Min.y + tab.Max.y) / 2};
    const std::string title_text(title);

    // Both ids are taken under the tab's own source, so "close" and "tab" differ from those of its
    // neighbours, even under equal titles.
    ImGui::PushID(id_source.data(), id_source.data() + id_source.size());
    const ImGuiID close_id = ImGui::GetID("close"), tab_id = ImGui::GetID("tab");
    ImGui::PopID();
    TabResponses out;
    // The close button first: over it, the pointer belongs to the button, not the tab.
    out.close = interact(ImRect({p.x - 14, p.y - 14}, {p.x + 14, p.y + 14}), close_id, false);
    ui::gui::AccessNode close_node;
    close_node.role = ui::gui::Role::Button;
    close_node.label = "Close " + title_text;
    close_node.actions.push_back(ui::gui::AccessAction::Focus);
    describe(std::move(close_node), close_id);
    out.tab = interact(tab, tab_id, true);
    ui::gui::AccessNode tab_node;
    tab_node.role = ui::gui::Role::Button;
    tab_node.label = title_text;
    tab_node.selected = active;
    if (unsaved) tab_node.description = "unsaved changes";
    tab_node.actions.push_back(ui::gui::AccessAction::Focus);
    describe(std::move(tab_node), tab_id);

    ImDrawList& list = *window->DrawList;
    // Over the close button the tab itself doesn't count as hovered, so both are asked; otherwise
    // the tab's background would vanish there.
    const bool any_hovered = out.tab.hovered || out.close.hovered;
    if (active || any_hovered)
        list.AddRectFilled(tab.Min, tab.Max, col(active ? style.extreme_bg_color : style.hovered.weak_bg_fill), 6,
                           ImDrawFlags_RoundCornersTop);
    if (active)
        list.AddLine({tab.Min.x + 4, tab.Min.y + 0.5f}, {tab.Max.x - 4, tab.Min.y + 0.5f}, col(style.selection_fill),
                     2);
    ui::gui::paint(list, tab.Min.x + 10, (tab.Min.y + tab.Max.y - galley.height) / 2, job, galley);
    if (out.close.hovered) list.AddCircleFilled(p, 8, col(style.hovered.bg_fill));
    // The dot and the cross share one spot. An unsaved tab shows the dot until the pointer comes
    // over it, then the cross; a saved, inactive tab shows neither until hovered.
    if (unsaved && !any_hovered) {
        list.AddCircleFilled(p, 3.5f, col(title_colour));
    } else if (active || any_hovered) {
        list.AddLine({p.x - 3.5f, p.y - 3.5f}, {p.x + 3.5f, p.y + 3.5f}, col(title_colour), 1.4f);
        list.AddLine({p.x + 3.5f, p.y - 3.5f}, {p.x - 3.5f, p.y + 3.5f}, col(title_colour), 1.4f);
    }
    if (out.close.hovered) ImGui::SetTooltip("Close");
    return out;
}

void red_label(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
    ui::gui::label(text);
    ImGui::PopStyleColor();
}

// A disabled entry is still drawn and described, but can't be picked.
bool menu_entry(std::string_view label, bool enabled) {
    const std::string text(label);
    const bool chosen = ImGui::MenuItem(text.c_str(), nullptr, false, enabled);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = text;
    node.enabled = enabled;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return chosen;
}

// The choice is written only when something is picked, so the caller must clear it before asking
// again.
void confirm_buttons(std::span<const std::string_view> options, std::optional<std::size_t>& choice) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const bool red = options[i] == "Delete";
        if (red) ImGui::PushStyleColor(ImGuiCol_Text, ui::gui::toolkit_color(kDestructiveRed));
        // The index keeps the ids apart even when two options have the same text.
        const std::string id = std::string(options[i]) + "##choice" + std::to_string(i);
        if (ui::gui::button(id)) choice = i;
        if (red) ImGui::PopStyleColor();
    }
    // Checked after the buttons, so Escape wins over a press in the same frame. The empty test
    // keeps size() - 1 from wrapping around, and a held key counts once.
    if (!options.empty() && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) choice = options.size() - 1;
}

}  // namespace editor
