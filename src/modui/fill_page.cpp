// Fill panels: a page over the whole game view with a translucent backdrop, a header of the
// brand picture, the title and the header widgets that slides away while the column scrolls
// down, the scrolling column of the other widgets, a bar of pinned widgets at the bottom, and
// the product's name in a corner.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "ui/components/pictures.h"
#include "ui/gui/bars.h"
#include "ui/gui/context.h"
#include "ui/gui/rows.h"
#include "modui/brand.h"
#include "modui/fill_page.h"
#include "modui/mod_panels.h"
#include "modui/panel_geometry.h"
#include "modui/render_parts.h"
#include "modui/right_aligned.h"

namespace modui {
namespace {

using engine::world::Panel;
using engine::world::Widget;

constexpr const char* kVersionText = "Morvic 0.4.0";
// For the page's outer window and its shells: they neither scroll nor paint a background of their
// own, so the column inside is what the wheel scrolls.
constexpr ImGuiWindowFlags kPlain = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

struct Flags {
    bool visible = false, top = false, pinned = false;
};

// A handle that holds no Widget, or a widget whose try_read fails, gives all flags false, so for
// this frame it is put in neither the header nor the bottom bar.
Flags flags_of(const rune::Value& handle) {
    const auto shared = rune::Shared<Widget>::from(handle);
    if (!shared) return {};
    const auto w = shared->try_read();
    if (!w) return {};
    return {(*w)->visible, (*w)->top, (*w)->pinned};
}

// Keeps the order, so an index into the result is also the widget's index in panel.widgets; the
// index lists for header and bar rely on that.
std::vector<rune::Value> widget_values(const Panel& panel) {
    std::vector<rune::Value> widgets;
    widgets.reserve(panel.widgets.size());
    for (const auto& handle : panel.widgets) widgets.push_back(handle.value());
    return widgets;
}

// Indexes of the widgets that are both top and visible, in panel order: for top, plain, hidden
// top, top it gives {0, 3}.
std::vector<std::size_t> top_list(std::span<const rune::Value> widgets) {
    std::vector<std::size_t> top;
    for (std::size_t i = 0; i < widgets.size(); ++i)
        if (const Flags f = flags_of(widgets[i]); f.top && f.visible) top.push_back(i);
    return top;
}

void fill(ImDrawList& painter, float x0, float y0, float x1, float y1, ui::gui::Color32 color) {
    painter.AddRectFilled({x0, y0}, {x1, y1}, ui::gui::toolkit_color(color));
}

// The header's left and right edges.
std::pair<float, float> header_edges(const ViewRect& g, const ViewRect& visible, const FillGeometry& f) {
    float left, right;
    if (f.in_window) {
        left = g.min_x + 6;
        right = g.max_x - 6;
    } else {
        const float inset = f.narrow ? 12 : f.margin;
        left = std::max(visible.min_x, g.min_x + inset);
        right = std::min(visible.max_x, g.max_x - inset);
    }
    // Keeps the header at least 1 point wide where the insets cross: for a visible page from 0 to
    // 20 with an inset of 12, left is 12 and right 8, so right becomes 13.
    return {left, std::max(right, left + 1)};
}

void version_text(ImDrawList& painter, const ViewRect& visible) {
    constexpr float kSize = 11;
    ImFont* font = ImGui::GetFont();
    const ImVec2 size = font->CalcTextSizeA(kSize, FLT_MAX, 0, kVersionText);
    const ui::gui::Color32 weak = ui::gui::GuiContext::current().style().weak_text_color();
    // Scales all four channels, alpha included, to 65%: 200 becomes 130.
    const auto faded = [](std::uint8_t c) { return std::uint8_t(std::lround(c * 0.65f)); };
    const ui::gui::Color32 color{faded(weak.r), faded(weak.g), faded(weak.b), faded(weak.a)};
    painter.AddText(font, kSize, {visible.max_x - 10 - size.x, visible.max_y - 6 - size.y}, ui::gui::toolkit_color(color),
                    kVersionText);
}

// One page: its window over G, the column, then the header over it.
void draw_page(const engine::world::PanelEntry& entry, Panel& panel, const ViewRect& g, const ViewRect& view,
               std::optional<std::uint64_t> layer, WidgetDrawContext& context) {
    // Owner and title together key the remembered values, so each panel keeps a scroll and a slide
    // of its own. Both count as 0 until a frame has stored them.
    const std::string page_text = fmt::format("mod_fill {} {}", entry.owner, entry.title);
    const ui::gui::Id page_id = ui::gui::make_id(page_text);
    const ui::gui::Id slide_id = ui::gui::mix_id(page_id, "header_slide");
    const ui::gui::Id scroll_key = ui::gui::mix_id(slide_id, std::uint64_t{0});
    const ui::gui::Id slide_key = ui::gui::mix_id(slide_id, std::uint64_t{1});
    const float previous_scroll = ui::gui::remembered(scroll_key).value_or(0);
    const float previous_slide = ui::gui::remembered(slide_key).value_or(0);

    const std::vector<rune::Value> widgets = widget_values(panel);
    const std::vector<std::size_t> top = top_list(widgets);
    const bool in_window = layer.has_value();
    // In a window all of g counts as visible; otherwise only its overlap with the view, which
    // keeps the header's edges and the version text inside the view.
    const ViewRect visible = in_window ? g
                                       : ViewRect{std::max(view.min_x, g.min_x), std::max(view.min_y, g.min_y),
                                                  std::min(view.max_x, g.max_x), std::min(view.max_y, g.max_y)};
    const FillGeometry f = fill_geometry(g, visible, in_window, !top.empty());

    ImGui::SetNextWindowPos({g.min_x, g.min_y});
    ImGui::SetNextWindowSize({g.width(), g.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // ImGui takes a window's identity from what follows "###" alone, so panel.title can change
    // without making a new window.
    const std::string name = fmt::format("{}###{:08x}", panel.title, page_id);
    const bool shown = ImGui::Begin(name.c_str(), nullptr, kPlain | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Begin has used both values by now. Popping before the early return keeps the style stack
    // balanced on either path.
    ImGui::PopStyleVar(2);
    // ImGui wants End even when Begin returns false. This path stores neither scroll nor slide.
    if (!shown) return ImGui::End();
    if (in_window) ui::gui::raise_current_layer();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    fill(painter, g.min_x, g.min_y, g.max_x, g.max_y, {8, 10, 12, 175});

    // The column and its bar.
    const float column_left = std::min(g.min_x + f.margin, g.max_x);
    const float column_right = std::max(g.max_x - f.margin, g.min_x);
    // The column begins at the page's top edge and runs beneath the header; this gap at the head
    // of its content clears the header while unscrolled. An inset of 10 and a header of 44 give
    // 66, or 62 when narrow.
    const float top_gap = f.top_inset + f.header_height + (f.narrow ? 8 : 12);
    ImGui::SetCursorScreenPos({column_left, g.min_y});
    float scroll = 0;
    // ImGui reads a child size of 0 or less as relative to the room left, so margins that use up
    // the page need the floor of 1.
    if (ImGui::BeginChild("fill_region", {std::max(column_right - column_left, 1.0f), g.height()},
                          ImGuiChildFlags_None, kPlain))
        scroll = draw_fill_panel_bar(entry.owner, entry.title, panel, top, top_gap, context);
    // EndChild is due whatever BeginChild returned, so it stands outside the condition here and
    // below.
    ImGui::EndChild();
    // Weighs this frame's scroll against the last one's, so the column has to be drawn before the
    // header can be placed.
    const float slide = header_slide(previous_slide, previous_scroll, scroll, f.slide_range);

    // The header, over the column.
    const auto [left, right] = header_edges(g, visible, f);
    const float header_top = g.min_y + f.top_inset + slide;
    const float header_bottom = header_top + f.header_height;
    // Leaves a child of at least 1 point when the slide has lifted the header off the page: with
    // g.min_y 0, inset 10, height 44 and slide -80, the bottom is -26, plus 6 is -20, so 1 wins.
    const float area_bottom = std::max(header_bottom + 6, g.min_y + 1);
    ImGui::SetCursorScreenPos({g.min_x, g.min_y});
    // Begun after the column's child, so it is painted over it. It reaches down only to
    // area_bottom, and what the slide lifts above the page is clipped.
    if (ImGui::BeginChild("fill_header", {g.width(), area_bottom - g.min_y}, ImGuiChildFlags_None, kPlain)) {
        // Past 4 points of scroll the column's content passes beneath the header, and this nearly
        // opaque strip keeps the two from mixing.
        if (scroll > 4) fill(*ImGui::GetWindowDrawList(), g.min_x, g.min_y, g.max_x, area_bottom, {11, 13, 16, 228});
        ImGui::SetCursorScreenPos({left, header_top});
        if (ImGui::BeginChild("fill_header_row", {right - left, f.header_height}, ImGuiChildFlags_None, kPlain)) {
            fill_top_header(f.narrow, panel, entry.owner, widgets, top, context);
            // fill_top_header leaves the top widgets out when narrow, so they are drawn here,
            // wrapping below the title.
            if (f.narrow && !top.empty()) {
                parts::space(8);
                ui::gui::Row row(ImGui::GetID("fill_top_wrap"), ui::gui::RowKind::Wrap, 8, 6);
                for (const std::size_t index : top) {
                    row.begin_item(index);
                    draw_widget(entry.owner, index, widgets[index], false, context);
                    row.end_item();
                }
            }
        }
        ImGui::EndChild();
    }
    ImGui::EndChild();
    // Goes into the page window's own draw list, which ImGui renders before those of its children,
    // so column and header lie over it.
    if (!in_window) version_text(painter, visible);
    ImGui::End();
    // These come back next frame as previous_scroll and previous_slide.
    ui::gui::remember(scroll_key, scroll);
    ui::gui::remember(slide_key, slide);
}

}  // namespace

void fill_top_header(bool narrow, const Panel& panel, std::uint64_t owner, std::span<const rune::Value> widgets,
                     std::span<const std::size_t> top, WidgetDrawContext& context) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
    ui::gui::GuiContext& gui = ui::gui::GuiContext::current();
    const float side = narrow ? 36 : 44;
    const float title_size = narrow ? 28 : 32;
    // Kept because drawing the picture moves the cursor, and the title's height is worked out from
    // it too. With side 44 and title 32 the title starts (44 - 41.6) / 2 = 1.2 points lower; with
    // 36 and 28 the difference is negative, so it starts level.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // If no texture comes back the cursor has not moved, and the title starts at the row's left
    // edge.
    if (const ui::components::TextureHandle brand = ui::components::load_embedded_image(gui, kBrandPictureName, brand_png())) {
        // On whole physical pixels, so the picture stays sharp.
        const float p = std::max(gui.pixels_per_point(), 0.01f);
        // At 1.5 pixels per point, 10.2 points are 15.3 pixels, rounded to 15, which is 10 points.
        const auto snap = [p](float v) { return std::round(v * p) / p; };
        ImGui::SetCursorScreenPos({snap(at.x), snap(at.y)});
        ImGui::Image(brand->id().to_imgui(), {snap(side), snap(side)});
        ImGui::SameLine();
    }
    // The title's line stands in the middle of the picture's height.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, at.y + std::max((side - title_size * 1.3f) / 2, 0.0f)});
    parts::line_label(panel.title, title_size, parts::roles().strong);
    if (!narrow)
        right_aligned("fill_top", [&] {
            for (const std::size_t index : top) {
                draw_widget(owner, index, widgets[index], false, context);
                ImGui::SameLine();
            }
            // Holds 56 points free at the row's right end, with or without top widgets before it.
            ImGui::Dummy({56, 1});
        });
    ImGui::PopStyleVar();
}

float draw_fill_panel_bar(std::uint64_t owner, std::string_view key_title, Panel& panel,
                          std::span<const std::size_t> top, float top_gap, WidgetDrawContext& context) {
    // Read and cleared in one step, so a request acts in one frame only. Both the column and the
    // bar get it, since either may hold the widget.
    const std::optional<std::size_t> focus = std::exchange(panel.focus, std::nullopt);
    const std::vector<rune::Value> widgets = widget_values(panel);
    // A widget that is both top and pinned belongs to the header and is left out here, so it is
    // not drawn twice.
    std::vector<std::size_t> bottom;
    for (std::size_t i = 0; i < widgets.size(); ++i)
        if (const Flags f = flags_of(widgets[i]); f.pinned && !f.top && f.visible) bottom.push_back(i);
    // What the column must leave out, header widgets first and then the bar's. The joined list
    // need not be sorted: top {3} and bottom {1} give {3, 1}.
    std::vector<std::size_t> excluded(top.begin(), top.end());
    excluded.insert(excluded.end(), bottom.begin(), bottom.end());

    // The bar keeps last frame's height below the column.
    const std::string bar_id = fmt::format("mod_fill_panel_bar {} {}", owner, key_title);
    // The surrounding window's storage, and the key is made in that window too. Both are fetched
    // before any child begins, because inside the bar's child the same calls would answer for the
    // child.
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    const ImGuiID bar_height_key = ImGui::GetID(bar_id.c_str());
    // In the first frame of a bar the stored height is 0, so the column is too tall once and
    // settles in the next. A stored 40 with a spacing of 8 takes 48 from it; without pinned
    // widgets it loses nothing.
    const float bar_height = bottom.empty() ? 0 : memory.GetFloat(bar_height_key, 0) + ImGui::GetStyle().ItemSpacing.y;
    const float column = std::max(ImGui::GetContentRegionAvail().y - bar_height, 1.0f);
    float scroll = 0;
    // NoScrollbar hides ImGui's own bar but leaves the wheel working, unlike the flags of the
    // shells around it.
    if (ImGui::BeginChild("fill_column", {0, column}, ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollbar)) {
        const ui::gui::FloatingScrollBar scroll_bar;
        // Rounded to 1/32 of a point: 66.3 becomes 2122 / 32 = 66.3125.
        if (top_gap > 0) ImGui::Dummy({1, std::round(top_gap * 32) / 32});
        parts::framed_box(std::nullopt, {}, {0, 0, 4, 28}, 0, true, [&] {
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 12});
            draw_widgets(owner, widgets, excluded, focus, context);
            ImGui::PopStyleVar();
        });
        // Has to be read before EndChild, as GetScrollY answers for the current window.
        scroll = std::clamp(ImGui::GetScrollY(), 0.0f, std::max(ImGui::GetScrollMaxY(), 0.0f));
    }
    ImGui::EndChild();
    if (!bottom.empty()) {
        constexpr ImGuiChildFlags kBar = ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding;
        if (ImGui::BeginChild(bar_id.c_str(), {0, 0}, kBar, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
            draw_pinned_widgets(owner, bottom, widgets, focus, context);
        // Also read before EndChild, while the bar is the current window; AutoResizeY has fitted
        // its height to the widgets.
        memory.SetFloat(bar_height_key, ImGui::GetWindowHeight());
        ImGui::EndChild();
    }
    return scroll;
}

void draw_fill_panel(engine::world::World& world, const ViewRect& game_view, const ViewRect& view,
                     std::optional<std::uint64_t> layer, const CodeHighlighter& highlight) {
    // Returns before any panel is touched, so a focus request waits until there is an area to draw
    // in.
    if (game_view.width() <= 0 || game_view.height() <= 0) return;
    // Gathers callbacks while panels are held for writing; they are queued after the loop, when no
    // panel is held any more.
    std::vector<engine::world::QueuedCallback> callbacks;
    WidgetDrawContext context{world.folders.saves, callbacks, highlight};
    for (const engine::world::PanelEntry& entry : world.panels) {
        // A panel that cannot be taken at once is skipped for this frame, not waited for.
        const auto taken = entry.panel.try_write();
        if (!taken || !(*taken)->open || !(*taken)->fill) continue;
        paint_panel(world, entry.owner, entry.title, callbacks,
                    [&] { draw_page(entry, **taken, game_view, view, layer, context); });
    }
    queue_callbacks(world, callbacks);
}

}  // namespace modui
