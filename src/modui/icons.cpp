/*
 * Draws small named icons as vector shapes and puts them on buttons. for_each_shape turns a name
 * and a box into Shapes and hands them one by one to a callback; paint_icon passes one that adds
 * them to an ImGui draw list. The buttons first let ImGui handle the item, then paint the icon
 * over it in the colour of its state. A Shape only points at its coordinates, which the next shape
 * may overwrite, so a callback must use or copy them before it returns.
 */
#include "modui/icons.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/gui/context.h"

namespace modui::icons {
namespace {

using P = std::array<float, 2>;
using K = Shape::Kind;

// Builds the Shapes and passes them to `out`, which it holds by reference and so must not outlive.
// Lines, rectangles and circles refill the same pts_ each time.
class Emit {
public:
    Emit(ui::gui::Color32 color, const std::function<void(const Shape&)>& out) : color_(color), out_(out) {}

    void line(P a, P b, float width = kStroke) {
        pts_[0] = a;
        pts_[1] = b;
        out_({K::Line, pts_.data(), 2, 0, width, color_});
    }
    void rect(P a, P b, float r) { two(K::Rect, a, b, r, kStroke, color_); }
    void filled_rect(P a, P b, float r, ui::gui::Color32 c) { two(K::FilledRect, a, b, r, 0, c); }
    void circle(P c, float r) { one(K::Circle, c, r, kStroke); }
    void dot(P c, float r) { one(K::Dot, c, r, 0); }
    // Passes on the caller's own array instead of pts_, so the array has to last through the call.
    void polyline(const P* points, int count) { out_({K::Polyline, points, count, 0, kStroke, color_}); }

private:
    void two(K kind, P a, P b, float r, float width, ui::gui::Color32 c) {
        pts_[0] = a;
        pts_[1] = b;
        out_({kind, pts_.data(), 2, r, width, c});
    }
    void one(K kind, P c, float r, float width) {
        pts_[0] = c;
        out_({kind, pts_.data(), 1, r, width, color_});
    }

    ui::gui::Color32 color_;
    const std::function<void(const Shape&)>& out_;
    std::array<P, 2> pts_{};
};

// The robot head of "bot" and "assistant": a fixed size whatever the box.
void bot(Emit& e, float cx, float cy) {
    // Reaches 7.5 points to each side of cx, and from cy - 6.4 at the top dot to cy + 5.45,
    // strokes aside. That fits the 16 by 14 points inside the smallest icon button.
    e.rect({cx - 6, cy - 3.05f}, {cx + 6, cy + 5.45f}, 3);
    e.line({cx, cy - 3.05f}, {cx, cy - 4.5f});
    e.dot({cx, cy - 5.2f}, 1.2f);
    e.dot({cx - 2.8f, cy + 1.2f}, 1.2f);
    e.dot({cx + 2.8f, cy + 1.2f}, 1.2f);
    e.line({cx - 7.5f, cy + 1.2f}, {cx - 6, cy + 1.2f});
    e.line({cx + 6, cy + 1.2f}, {cx + 7.5f, cy + 1.2f});
}

void refresh(Emit& e, float cx, float cy, float side) {
    const float r = 0.42f * side;
    std::array<P, 21> arc;
    for (int i = 0; i <= 20; ++i) {
        // Runs from -0.6 to 4.4 radians in 20 steps, about 286 degrees, which leaves the circle
        // open for the arrow head.
        const float a = float(i) / 20.0f * 5.0f - 0.6f;
        arc[size_t(i)] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    e.polyline(arc.data(), int(arc.size()));
    const P end = arc[20];
    // The arc's direction at its end, (-sin 4.4, cos 4.4), and below it the outward normal, (cos
    // 4.4, sin 4.4). Both are fixed numbers, so a change to the arc's end angle needs new ones.
    const P t{0.9516021f, -0.30733278f};
    const P n{-0.30733278f, -0.9516021f};
    // Each barb goes back 0.55 r along the arc and 0.3 r outward or inward: for a side of 16, r is
    // 6.72 and the barb goes 3.7 back and 2 sideways.
    e.line(end, {end[0] - 0.55f * r * t[0] + 0.3f * r * n[0], end[1] - 0.55f * r * t[1] + 0.3f * r * n[1]});
    e.line(end, {end[0] - 0.55f * r * t[0] - 0.3f * r * n[0], end[1] - 0.55f * r * t[1] - 0.3f * r * n[1]});
}

ImVec2 v(const P& p) { return {p[0], p[1]}; }

ButtonResponse icon_widget(bool toggle, bool selected, std::string_view name, std::string_view tooltip,
                           std::string_view spoken) {
    // "##" keeps the text from showing. Name and tooltip make the id, so two buttons alike in both
    // need different ImGui id scopes.
    const std::string id = "##icon " + std::string(name) + " " + std::string(tooltip);
    const ImVec2 size{std::max(22.0f, ImGui::GetStyle().FramePadding.x * 2),
                      std::max(20.0f, ImGui::GetFrameHeight())};
    ButtonResponse r;
    if (toggle) {
        // ImGui widens a Selectable's own rectangle by part of the item spacing, so the box comes
        // from the cursor and the size asked for, which centres the icon as on a plain button.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        r.clicked = ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_None, size);
        r.rect = {at.x, at.y, at.x + size.x, at.y + size.y};
    } else {
        r.clicked = ImGui::Button(id.c_str(), size);
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        r.rect = {lo.x, lo.y, hi.x, hi.y};
    }
    // This and the calls that follow ask about the last item, so no other item may be submitted in
    // between.
    r.hovered = ImGui::IsItemHovered();
    const bool pressed = ImGui::IsItemActive();
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = std::string(spoken.empty() ? tooltip : spoken);
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    // The length is passed along because a string_view need not end in a null, and "%.*s" keeps a
    // percent sign in the tooltip from being read as a format.
    if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", int(tooltip.size()), tooltip.data());
    const ui::gui::GuiStyle& style = ui::gui::GuiContext::current().style();
    const ui::gui::Color32 color = pressed ? style.active.fg_stroke.color
                              : r.hovered ? style.hovered.fg_stroke.color
                                          : style.inactive.fg_stroke.color;
    // Three points off each side turn the smallest button, 22 by 20, into a box of 16 by 14.
    paint_icon(*ImGui::GetWindowDrawList(), {r.rect.x0 + 3, r.rect.y0 + 3, r.rect.x1 - 3, r.rect.y1 - 3}, name, color);
    return r;
}

}  // namespace

void for_each_shape(const Box& b, std::string_view name, ui::gui::Color32 color, const std::function<void(const Shape&)>& out) {
    Emit e(color, out);
    const float w = b.x1 - b.x0, h = b.y1 - b.y0;
    const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    // Icons built round the centre scale with the shorter side, so they stay round in an oblong
    // box: 16 by 14 gives side 14 and z 7. If the height is NaN the width decides.
    const float side = std::isnan(h) ? w : std::min(w, h);
    const float z = side / 2;
    if (name == "new") {
        const float bottom = b.y1 - 0.18f * h;
        e.rect({b.x0, b.y0}, {b.x1, bottom}, 3);
        e.line({b.x0 + 0.25f * w, bottom}, {b.x0 + 0.2f * w, b.y1});
        // The plus is centred on the rectangle, which ends 18% above the box's bottom to leave
        // room for the slanted line, and not on the box.
        const float m = (b.y0 + bottom) / 2;
        e.line({cx - 0.2f * w, m}, {cx + 0.2f * w, m});
        e.line({cx, m - 0.2f * h}, {cx, m + 0.2f * h});
    } else if (name == "bot" || name == "assistant") {
        bot(e, cx, cy);
    } else if (name == "plus") {
        e.line({cx, b.y0}, {cx, b.y1});
        e.line({b.x0, cy}, {b.x1, cy});
    } else if (name == "full") {
        e.rect({b.x0, b.y0}, {b.x1, b.y1}, 2);
        e.line({b.x0, b.y0 + 0.28f * h}, {b.x1, b.y0 + 0.28f * h});
    } else if (name == "close") {
        e.line({b.x0, b.y0}, {b.x1, b.y1});
        e.line({b.x1, b.y0}, {b.x0, b.y1});
    } else if (name == "float") {
        e.rect({b.x0, b.y0}, {b.x1 - 0.28f * w, b.y1 - 0.28f * h}, 2);
        // Order matters: this dark fill dims the part of the first rectangle that lies behind, and
        // the second outline then goes on top.
        e.filled_rect({b.x0 + 0.28f * w, b.y0 + 0.28f * h}, {b.x1, b.y1}, 1, ui::gui::Color32{0, 0, 0, 200});
        e.rect({b.x0 + 0.28f * w, b.y0 + 0.28f * h}, {b.x1, b.y1}, 2);
    } else if (name == "split") {
        e.rect({b.x0, b.y0}, {b.x1, b.y1}, 2);
        e.line({cx, b.y0}, {cx, b.y1});
    } else if (name == "check") {
        const std::array<P, 3> points{P{b.x0, cy}, P{b.x0 + 0.38f * w, b.y1 - 0.15f * h}, P{b.x1, b.y0 + 0.15f * h}};
        e.polyline(points.data(), 3);
    } else if (name == "delete") {
        e.line({b.x0, b.y0 + 0.2f * h}, {b.x1, b.y0 + 0.2f * h});
        e.line({cx - 0.15f * w, b.y0}, {cx + 0.15f * w, b.y0});
        e.rect({b.x0 + 0.15f * w, b.y0 + 0.2f * h}, {b.x1 - 0.15f * w, b.y1}, 2);
        e.line({b.x0 + 0.4f * w, b.y0 + 0.38f * h}, {b.x0 + 0.4f * w, b.y1 - 0.15f * h});
        e.line({b.x0 + 0.6f * w, b.y0 + 0.38f * h}, {b.x0 + 0.6f * w, b.y1 - 0.15f * h});
    } else if (name == "history") {
        e.circle({cx, cy}, z);
        e.line({cx, cy}, {cx, cy - 0.6f * z});
        e.line({cx, cy}, {cx + 0.45f * z, cy});
    } else if (name == "refresh") {
        refresh(e, cx, cy, side);
    } else if (name == "settings") {
        e.circle({cx, cy}, 0.62f * z);
        e.circle({cx, cy}, 0.22f * z);
        // Eight strokes, 45 degrees apart, run from the outer circle to the box's edge: with z 7,
        // from radius 4.34 to 7.
        for (int i = 0; i < 8; ++i) {
            const float a = float(i) * float(M_PI) / 4;
            const float c = std::cos(a), s = std::sin(a);
            e.line({cx + 0.62f * z * c, cy + 0.62f * z * s}, {cx + z * c, cy + z * s}, kToothStroke);
        }
    } else {
        e.circle({cx, cy}, 0.4f * side);
    }
}

void paint_icon(ImDrawList& painter, const Box& box, std::string_view name, ui::gui::Color32 color) {
    for_each_shape(box, name, color, [&](const Shape& s) {
        const ImU32 c = ui::gui::toolkit_color(s.color);
        switch (s.kind) {
            case K::Line: painter.AddLine(v(s.points[0]), v(s.points[1]), c, s.width); break;
            case K::Polyline: {
                // Holds the longest polyline drawn here, the 21 points of refresh. A longer one
                // would be cut to its first 21, so the two sizes have to change together.
                std::array<ImVec2, 21> points;
                const int n = std::min<int>(s.count, int(points.size()));
                for (int i = 0; i < n; ++i) points[size_t(i)] = v(s.points[i]);
                painter.AddPolyline(points.data(), n, c, ImDrawFlags_None, s.width);
                break;
            }
            case K::Rect: painter.AddRect(v(s.points[0]), v(s.points[1]), c, s.radius, 0, s.width); break;
            case K::FilledRect: painter.AddRectFilled(v(s.points[0]), v(s.points[1]), c, s.radius); break;
            // A segment count of 0 lets ImGui choose one to suit the radius.
            case K::Circle: painter.AddCircle(v(s.points[0]), s.radius, c, 0, s.width); break;
            case K::Dot: painter.AddCircleFilled(v(s.points[0]), s.radius, c); break;
        }
    });
}

ButtonResponse icon_button(std::string_view name, std::string_view tooltip, std::string_view spoken) {
    return icon_widget(false, false, name, tooltip, spoken);
}

// Only reports the click: the caller has to flip its own state, or the next frame shows the old
// one.
ButtonResponse icon_toggle(bool selected, std::string_view name, std::string_view tooltip) {
    return icon_widget(true, selected, name, tooltip, {});
}

}  // namespace modui::icons
