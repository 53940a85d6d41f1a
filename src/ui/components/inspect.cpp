/*
 * Checks a laid-out screen frame and draws the result over it. check_layout first collects the
 * problems with the index of the node each belongs to, then marks those nodes, and only then
 * draws, because the colour of an outline depends on the marks. Both passes start at node 1 and
 * skip nodes that are hidden or have no area.
 */
#include "ui/components/inspect.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "ui/components/render.h"
#include "ui/gui/fonts.h"
#include "ui/gui/layers.h"

namespace ui::components::inspect {
namespace {

constexpr ui::components::Color kNormal{173, 216, 230, 255};
constexpr ui::components::Color kProblem{255, 128, 128, 255};
constexpr float kCaptionSize = 10;

// The strict comparisons also turn away boxes of zero size and boxes with a NaN edge.
bool takes_part(const ScreenFrame& f, std::size_t i) {
    const auto& s = f.styles[i];
    const Rect& b = f.border_boxes[i];
    return s.display && s.visible && b.max_x > b.min_x && b.max_y > b.min_y;
}

bool inside(float value, float low, float high) { return value >= low && value <= high; }

// The walk starts at the parent, so a scrolling node is itself still checked against the viewport;
// only what lies inside it may stick out.
bool under_scroller(const ScreenFrame& f, std::size_t i) {
    for (std::optional<std::size_t> a = f.nodes[i].parent; a; a = f.nodes[*a].parent)
        if (f.styles[*a].scroll) return true;
    return false;
}

}  // namespace

std::string node_name(const ScreenFrame& f, std::size_t i) {
    if (!f.nodes[i].id.empty()) return "#" + f.nodes[i].id;
    return fmt::format("{}[{}]", f.nodes[i].tag, i);
}

std::string caption(const ScreenFrame& f, std::size_t i) {
    const Rect& b = f.border_boxes[i];
    return fmt::format("{} {:.0f}\u00d7{:.0f}", node_name(f, i), b.width(), b.height());
}

// Starts from the viewport and narrows it by each clipping ancestor. With a viewport from 0 to 800
// and a clipping parent from 100 to 300, a node from 250 to 400 keeps 250 to 300.
Rect visible_rect(const ScreenFrame& f, std::size_t i, const Rect& viewport) {
    Rect r = viewport;
    for (std::optional<std::size_t> a = f.nodes[i].parent; a; a = f.nodes[*a].parent)
        if (f.styles[*a].clip) r = ui::components::intersect(r, f.border_boxes[*a]);
    return ui::components::intersect(r, f.border_boxes[i]);
}

std::vector<std::string> check_layout(ui::gui::GuiContext&, const ScreenFrame& f, const Rect& viewport) {
    std::vector<std::pair<std::size_t, std::string>> issues;
    std::vector<bool> flagged(f.nodes.size(), false);
    for (std::size_t i = 1; i < f.nodes.size(); ++i) {
        if (!takes_part(f, i)) continue;
        const Rect& b = f.border_boxes[i];
        if (!under_scroller(f, i) &&
            !(inside(b.min_x, viewport.min_x, viewport.max_x) && inside(b.max_x, viewport.min_x, viewport.max_x) &&
              inside(b.min_y, viewport.min_y, viewport.max_y) && inside(b.max_y, viewport.min_y, viewport.max_y)))
            issues.emplace_back(i, fmt::format("{} extends outside the viewport", node_name(f, i)));
        if (!f.nodes[i].focusable) continue;
        // Looking only at earlier nodes reports a pair once, under the later node, and only that
        // one is marked for it.
        for (std::size_t j = 1; j < i; ++j) {
            if (!takes_part(f, j) || !f.nodes[j].focusable) continue;
            // A clickable node inside another one overlaps it by design, so such pairs are left
            // out.
            if (ui::components::has_ancestor(f, i, j) || ui::components::has_ancestor(f, j, i)) continue;
            // Only visible parts are compared, so content clipped away cannot collide. The overlap
            // must exceed one point both ways: boxes from 0 to 100 and from 99.5 to 200 pass.
            const Rect overlap = ui::components::intersect(visible_rect(f, i, viewport), visible_rect(f, j, viewport));
            if (overlap.width() > 1 && overlap.height() > 1)
                issues.emplace_back(i, fmt::format("{} overlaps {}", node_name(f, i), node_name(f, j)));
        }
    }
    for (const auto& [i, text] : issues) flagged[i] = true;

    const ui::gui::Box clip{viewport.min_x, viewport.min_y, viewport.max_x, viewport.max_y};
    ui::gui::begin_layer(ui::gui::mix_id(f.screen_id, "layout-inspector"), ui::gui::Order::Foreground, viewport.min_x,
                         viewport.min_y, viewport.width(), viewport.height(), false, clip);
    ImDrawList& list = ui::gui::painter();
    ImFont* font = ui::gui::gui_font(ui::gui::FontFace::Monospace);
    for (std::size_t i = 1; i < f.nodes.size(); ++i) {
        if (!takes_part(f, i)) continue;
        const Rect& b = f.border_boxes[i];
        const ImU32 colour = ui::gui::toolkit_color(flagged[i] ? kProblem : kNormal);
        list.AddRect({b.min_x + 0.5f, b.min_y + 0.5f}, {b.max_x - 0.5f, b.max_y - 0.5f}, colour, 0, 0, 1);
        if (!f.nodes[i].focusable && f.nodes[i].id.empty()) continue;
        const std::string text = caption(f, i);
        const ImVec2 size = font->CalcTextSizeA(kCaptionSize, FLT_MAX, 0, text.c_str());
        // A box that begins left of or above the viewport gets its caption at the viewport's edge,
        // where it can still be read.
        const ImVec2 at{std::max(b.min_x, viewport.min_x), std::max(b.min_y, viewport.min_y)};
        list.AddRectFilled(at, {at.x + size.x, at.y + size.y}, IM_COL32(0, 0, 0, 210));
        list.AddText(font, kCaptionSize, at, colour, text.c_str());
    }
    ui::gui::end_layer();

    std::vector<std::string> out;
    out.reserve(issues.size());
    for (auto& [i, text] : issues) out.push_back(std::move(text));
    return out;
}

}  // namespace ui::components::inspect
