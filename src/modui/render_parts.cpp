/*
 * Gives the widget renderers their ids, colours, labels, boxes and buttons. Text becomes a layout
 * job, is cut to one row if a width is given, and is then laid out and painted. Style colours stay
 * in the interface's own format until paint_color turns them into toolkit colours at the moment of
 * drawing. Labels and buttons end by describing the last item for accessibility, so that call must
 * directly follow the item it belongs to.
 */
#include "modui/render_parts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/world/world.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"

namespace modui::parts {

// The literal must not be empty: with a size of 0 ImHashStr reads on to a terminator, which a
// string_view need not have.
ImGuiID mix(ImGuiID seed, std::string_view literal) { return ImHashStr(literal.data(), literal.size(), seed); }
ImGuiID mix(ImGuiID seed, std::uint64_t number) { return ImHashData(&number, sizeof number, seed); }

// The chain starts from the top of the window's id stack, so the same owner and index give another
// id in another window or under another pushed id. Call it at the same stack depth each frame to
// find stored state again.
ImGuiID widget_id(std::string_view literal, std::uint64_t owner, std::uint64_t index) {
    return mix(mix(mix(ImGui::GetCurrentWindow()->IDStack.back(), literal), owner), index);
}

// A handler the script left unset is unit and records nothing. The name is copied into the record,
// which outlives this call.
void add_callback(WidgetDrawContext& context, std::string_view handler, std::uint64_t owner, const rune::Value& field) {
    if (!callback_set(field)) return;
    context.callbacks.push_back({std::string(handler), engine::world::ModIndex(owner), field});
}

// Values are matched to the fields of Roles by position, so both orders must change together.
// Reading the style on each call lets a theme change show at once.
Roles roles() {
    const ui::gui::GuiStyle& s = ui::gui::GuiContext::current().style();
    return {s.text_color(),           s.strong_text_color(), s.weak_text_color(), s.inactive.weak_bg_fill,
            s.hovered.weak_bg_fill,   s.selection_fill,      s.hyperlink_color,   s.interaction_height,
            s.dark_mode};
}

// Alpha is scaled along with the colours. At a factor of 0.5 a channel of 200 becomes 100, and 5
// becomes 3 by rounding.
ui::gui::Color32 scaled(ui::gui::Color32 c, float factor) {
    const auto channel = [&](std::uint8_t v) {
        const float x = std::round(float(v) * factor);
        // NaN and out-of-range products both land inside 0 to 255.
        return std::uint8_t(x >= 255 ? 255 : x > 0 ? x : 0);
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// GetColorU32 multiplies in the style's alpha, so whatever is painted with this inside a disabled
// block is dimmed without further work.
ImU32 paint_color(ui::gui::Color32 color) {
    return ImGui::GetColorU32(ImGui::ColorConvertU32ToFloat4(ui::gui::toolkit_color(color)));
}

ui::gui::LayoutJob text_job(std::string_view text, float size, float line_height, ui::gui::Color32 color) {
    ui::gui::LayoutJob job;
    job.append(text, {ui::gui::TextFace::Proportional, size, line_height, color, {}, 0, std::nullopt});
    return job;
}

void text_label(std::string_view text, float size, float line_height, ui::gui::Color32 color, ImGuiID id) {
    ui::gui::LayoutJob job = text_job(text, size, line_height, color);
    // Wraps at the region's width, kept at 1 or more for regions with no room left.
    job.wrap_width = std::max(ui::gui::available_width(), 1.0f);
    ui::gui::job_label(job);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Label;
    node.label = std::string(text);
    ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
}

namespace {

// Cut to one row of `max_width`, ending in the job's "…", when that is above 0.
void fit_one_row(ui::gui::LayoutJob& job, float max_width) {
    // Written as a negation so that NaN, like 0 and below, leaves the job uncut.
    if (!(max_width > 0)) return;
    job.wrap_width = max_width;
    job.max_rows = 1;
}

}  // namespace

void line_label(std::string_view text, float size, ui::gui::Color32 color, float max_width) {
    ui::gui::LayoutJob job = text_job(text, size, 0, color);
    fit_one_row(job, max_width);
    ui::gui::job_label(job);
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Label;
    node.label = std::string(text);
    // The description carries the full text even when the drawn line is cut. The id is made from
    // the text, so a changed line counts as a new item.
    ui::gui::GuiContext::current().describe_last_item(std::move(node), ImGui::GetID(text.data(), text.data() + text.size()));
}

// The toolkit adds its item spacing after the dummy, so that part is taken off: 8 with a spacing
// of 3 makes a dummy of 5. A height below the spacing still moves by one spacing.
void space(float height) { ImGui::Dummy({0, std::max(height - ImGui::GetStyle().ItemSpacing.y, 0.0f)}); }

ImRect framed_box(std::optional<ui::gui::Color32> fill, ui::gui::Stroke stroke, Margins m, float radius, bool full_width,
                  const std::function<void()>& body) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 at = window->DC.CursorPos;
    const float outer_width = full_width ? ui::gui::available_width() : 0;
    // The box is painted once its size is known, under what the body painted.
    ImDrawListSplitter layers;
    layers.Split(window->DrawList, 2);
    layers.SetCurrentChannel(window->DrawList, 1);
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos({at.x + m.left, at.y + m.top});
    // The body measures its room from these edges, so they are pulled in by the right margin: a
    // box at 10, 300 wide, with a margin of 8 ends its content at 302. They belong to the window
    // and must be put back for the widgets that follow.
    const float saved_work = window->WorkRect.Max.x, saved_content = window->ContentRegionRect.Max.x;
    if (full_width) window->WorkRect.Max.x = window->ContentRegionRect.Max.x = at.x + outer_width - m.right;
    // This inner group exists to measure the body; its rectangle is read after it ends.
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    window->WorkRect.Max.x = saved_work;
    window->ContentRegionRect.Max.x = saved_content;
    const ImVec2 inner_max = ImGui::GetItemRectMax();
    // A body wider than the box pushes the right edge out instead of being cut.
    const ImRect rect(at, {std::max(inner_max.x + m.right, at.x + outer_width), inner_max.y + m.bottom});
    ImGui::SetCursorScreenPos(at);
    // Covers the whole box from its corner, so the outer group includes the margins and the next
    // item starts clear of them.
    ImGui::Dummy(rect.GetSize());
    ImGui::EndGroup();
    layers.SetCurrentChannel(window->DrawList, 0);
    if (fill) window->DrawList->AddRectFilled(rect.Min, rect.Max, paint_color(*fill), radius);
    if (stroke.width > 0) window->DrawList->AddRect(rect.Min, rect.Max, paint_color(stroke.color), radius, 0, stroke.width);
    layers.Merge(window->DrawList);
    return rect;
}

ui::gui::Color32 state_foreground(bool hovered, bool held) {
    const ui::gui::GuiStyle& s = ui::gui::GuiContext::current().style();
    // A press that has been dragged off the button no longer looks active.
    return (held && hovered ? s.active : hovered ? s.hovered : s.inactive).fg_stroke.color;
}

Pressed text_button(ImGuiID id, std::string_view caption, const ButtonLook& look, bool enabled) {
    const ui::gui::GuiStyle& s = ui::gui::GuiContext::current().style();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The size is needed before the hover state is known, so the job is laid out without a colour
    // and gets it just before painting.
    ui::gui::LayoutJob job = text_job(caption, look.text_size > 0 ? look.text_size : ImGui::GetFontSize(), 0, {});
    fit_one_row(job, look.max_text_width);
    const ui::gui::Galley galley = ui::gui::layout(job);
    const ImVec2 at = window->DC.CursorPos;
    // A caption 40 wide with a padding of 4 gives 48, unless the look asks for more.
    const ImVec2 size(std::max(galley.width + 2 * padding.x, look.min_size.x),
                      std::max(galley.height + 2 * padding.y, look.min_size.y));
    Pressed out;
    out.rect = ImRect(at, {at.x + size.x, at.y + size.y});
    ImGui::BeginDisabled(!enabled);
    ImGui::ItemSize(out.rect, padding.y);
    // A button out of view is not painted and reports no click, but its rectangle is still set for
    // callers that paint over it.
    if (ImGui::ItemAdd(out.rect, id)) {
        out.clicked = ImGui::ButtonBehavior(out.rect, id, &out.hovered, &out.held) && enabled;
        const ui::gui::WidgetVisuals& v = out.held && out.hovered ? s.active : out.hovered ? s.hovered : s.inactive;
        const float radius = look.radius >= 0 ? look.radius : v.rounding;
        ImDrawList& painter = *window->DrawList;
        painter.AddRectFilled(out.rect.Min, out.rect.Max, paint_color(look.fill.value_or(v.weak_bg_fill)), radius);
        if (look.stroke && v.bg_stroke.width > 0)
            painter.AddRect(out.rect.Min, out.rect.Max, paint_color(v.bg_stroke.color), radius, 0, v.bg_stroke.width);
        ui::gui::Color32 color = look.text_color.value_or(v.fg_stroke.color);
        // The fill is dimmed by paint_color, but the text colour goes straight to the painter and
        // has to be scaled here.
        if (!enabled) color = scaled(color, ImGui::GetStyle().DisabledAlpha);
        for (ui::gui::TextSection& section : job.sections) section.format.color = color;
        ui::gui::paint(painter, at.x + (size.x - galley.width) / 2, at.y + (size.y - galley.height) / 2, job, galley);
    }
    ImGui::EndDisabled();
    // An icon button passes an empty caption, so its label stands in.
    describe_button(id, look.label.empty() ? caption : look.label, enabled, std::nullopt, look.selected);
    return out;
}

// Selected left empty means the button has no such state; a fold passes whether it is open.
void describe_button(ImGuiID id, std::string_view label, bool enabled, std::optional<std::string_view> description,
                     std::optional<bool> selected) {
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = std::string(label);
    node.enabled = enabled;
    if (description && !description->empty()) node.description = std::string(*description);
    node.selected = selected;
    if (enabled) node.actions.push_back(ui::gui::AccessAction::Focus);
    ui::gui::GuiContext::current().describe_last_item(std::move(node), id);
}

}  // namespace modui::parts
