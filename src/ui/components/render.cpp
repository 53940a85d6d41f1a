/*
 * Turns one laid-out ScreenFrame into ImGui draw lists and a PaintResult with a state and a scroll
 * delta per node. paint_layers opens the base layer and walks the tree from node 0, passing over
 * island subtrees, then gives each island that collect_islands finds a layer and a walk of its
 * own. Both passes go through paint_node, so is_island has to answer the same in both, or a node
 * is painted twice or not at all. The frame is read and never changed: scrolling goes back to the
 * caller as deltas. Each clip pushed here is popped by the function that pushed it.
 */
#include "ui/components/render.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/components/pictures.h"
#include "ui/components/show_screens.h"
#include "ui/components/text_cache.h"
#include "ui/gui/context.h"
#include "ui/gui/fonts.h"
#include "ui/gui/text_layout.h"

namespace ui::components {
namespace {

using engine::world::DrawPoint;
namespace cmd = engine::world::draw_command;

ImVec2 v(float x, float y) { return {x, y}; }
ImU32 col(Color c) { return ui::gui::toolkit_color(c); }
bool visible_alpha(Color c) { return c.a != 0; }

// A screen's layers are its own, so what their lists hold is what the screen drew.
uint64_t list_bytes(const ImDrawList& list) {
    return uint64_t(list.VtxBuffer.Size) * sizeof(ImDrawVert) + uint64_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx);
}

// The half pixel of tolerance keeps rounding in the layout from turning a node into a scroller:
// content of 100.4 in a box of 100 does not overflow, 100.6 does.
bool overflows(const ScreenFrame& f, std::size_t i) {
    return f.content_heights[i] > f.content_boxes[i].height() + 0.5f;
}

// Clip rectangles for the toolkit: an empty one keeps its corners ordered so nothing is inside.
void push_clip(const Rect& r) {
    // intersect returns crossed corners for rectangles that do not meet, for example min_x 50 and
    // max_x 30, so such a result is replaced here by a zero-size clip that lets nothing through.
    if (r.is_empty()) ImGui::PushClipRect(v(0, 0), v(0, 0), true);
    else ImGui::PushClipRect(v(r.min_x, r.min_y), v(r.max_x, r.max_y), true);
}

ui::gui::Box box_of(const Rect& r) { return {r.min_x, r.min_y, r.max_x, r.max_y}; }

// Guards the draw calls against NaN and infinity, which mod-supplied coordinates or sizes can
// produce. One bad value drops the shape.
bool finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float x) { return std::isfinite(x); });
}

void fill_box(ImDrawList& list, const Rect& b, Color c, float radius) {
    list.AddRectFilled(v(b.min_x, b.min_y), v(b.max_x, b.max_y), col(c), float(corner_radius(radius)));
}

// A stroke of `width` lying inside `b`.
void stroke_inside(ImDrawList& list, const Rect& b, Color c, float width, float radius) {
    // AddRect centres its stroke on the path, so moving the path in by half the width keeps the
    // outer edge on b. A width of 4 puts the path 2 inside and the stroke covers 0 to 4.
    const float h = width / 2;
    list.AddRect(v(b.min_x + h, b.min_y + h), v(b.max_x - h, b.max_y - h), col(c), float(corner_radius(radius)), 0,
                 width);
}

void paint_toggle(ImDrawList& list, const ComputedStyle& s, const engine::world::ComponentNode& n, const Rect& b, float o) {
    // The track is 44 by 26, placed 12 in from the inner edge of the right border. With max_x 200
    // and no border it runs from 144 to 188, and the knob centre is at 175 when checked and 157
    // when not; the knob's radius of 10 leaves a gap of 3 to the track.
    const float right = b.max_x - s.border_width - 12;
    const float left = right - 44;
    const float middle = (b.min_y + b.max_y) / 2;
    const Color track = n.checked ? theme_color(s, "--accent", kAccentFallback)
                                  : theme_color(s, "--surface-3", kSurface3Fallback);
    list.AddRectFilled(v(left, middle - 13), v(right, middle + 13), col(fade(track, o)), 13);
    list.AddCircleFilled(v(n.checked ? right - 13 : left + 13, middle), 10, col(fade({255, 255, 255, 255}, o)));
}

// How far a single block of text moves down for its justify value. SpaceBetween acts as Start
// because there is nothing to put space between, and the other two spacing modes act as Center: a
// spare of 40 gives 20.
float share_of_spare(Justify j, float spare) {
    switch (j) {
        case Justify::Start:
        case Justify::SpaceBetween: return 0;
        case Justify::Center:
        case Justify::SpaceAround:
        case Justify::SpaceEvenly: return spare / 2;
        case Justify::End: return spare;
    }
    return 0;
}

void paint_text(ImDrawList& list, const ComputedStyle& s, std::string_view text, const Rect& k, float o) {
    ui::gui::LayoutJob job = text_job(text, s, std::max(k.width(), 1.0f));
    // The job is built anew at each paint because it carries the faded colour, while the costly
    // layout comes from the cache. The cache is asked with the style and width but not the
    // opacity, so a fade does not need a new layout. The job and the galley must describe the same
    // text and style, as paint takes both.
    job.sections.front().format.color = fade(s.color, o);
    const ui::gui::Galley& kept = text_cache(ui::gui::GuiContext::current()).galley(text, s, k.width());
    if (kept.pieces.empty()) return;
    // Text taller than the box has no spare height, so it starts at the top whatever the justify
    // value, and the clip cuts its end.
    const float top = k.min_y + share_of_spare(s.justify_content, std::max(k.height() - kept.height, 0.0f));
    if (s.text_align == TextAlign::Left) return ui::gui::paint(list, k.min_x, top, job, kept);
    // Each row is aligned within the box, which places the block's bounding box as well.
    const float f = s.text_align == TextAlign::Center ? 0.5f : 1.0f;
    // Work on a copy: the galley in the cache is shared with later paints, and shifting its pieces
    // in place would add the offset again on every frame.
    ui::gui::Galley galley = kept;
    // Pieces move by their own row's spare width. In a box 200 wide, a row of 120 moves by 40 when
    // centred and by 80 when right-aligned.
    for (ui::gui::Galley::Piece& piece : galley.pieces)
        if (piece.row < galley.rows.size()) piece.x += (k.width() - galley.rows[piece.row].width) * f;
    ui::gui::paint(list, k.min_x, top, job, galley);
}

void paint_picture(ImDrawList& list, const PictureTexture& picture, const ComputedStyle& s, const Rect& k,
                   const Rect& clip, float o) {
    const float iw = float(picture.width()), ih = float(picture.height());
    if (!(iw > 0 && ih > 0) || k.is_empty()) return;
    const float sx = k.width() / iw, sy = k.height() / ih;
    // The smaller scale shows the whole picture, the larger one fills the box. A 200 x 100 picture
    // in a 100 x 100 box has scales 0.5 and 1: it becomes 100 x 50 with 25 free above and below,
    // or with cover 200 x 100 with 50 cut off on the left and right.
    const float scale = s.cover ? std::max(sx, sy) : std::min(sx, sy);
    const float w = iw * scale, h = ih * scale;
    const float x = (k.min_x + k.max_x - w) / 2, y = (k.min_y + k.max_y - h) / 2;
    // A covering picture reaches past the content box, so it needs this tighter clip as well as
    // the one from the ancestors.
    push_clip(intersect(clip, k));
    list.AddImage(picture.id().to_imgui(), v(x, y), v(x + w, y + h), v(0, 0), v(1, 1),
                  col(fade({255, 255, 255, 255}, o)));
    ImGui::PopClipRect();
}

// The canvas square fitted into the content box: scale and origin of its coordinates.
struct CanvasMap {
    float s = 1, x = 0, y = 0;
    ImVec2 at(DrawPoint p) const { return v(x + p.x * s, y + p.y * s); }
};

// Maps the view box onto the largest centred square of the content box. A view box of 100 in a 200
// x 100 box at the origin gives scale 1 and origin (50, 0). A zero, negative or non-finite view
// box means plain pixels from the top left corner, which also avoids dividing by zero.
CanvasMap canvas_map(float view_box, const Rect& k) {
    if (view_box > 0 && std::isfinite(view_box)) {
        const float s = std::max(std::min(k.width(), k.height()), 0.0f) / view_box;
        return {s, (k.min_x + k.max_x) / 2 - view_box * s / 2, (k.min_y + k.max_y) / 2 - view_box * s / 2};
    }
    return {1, k.min_x, k.min_y};
}

void paint_canvas(ImDrawList& list, const engine::world::ComponentNode& n, const ComputedStyle& s, const Rect& k, const Rect& clip,
                  float o) {
    const CanvasMap m = canvas_map(n.view_box, k);
    push_clip(intersect(clip, k));
    for (const engine::world::DrawCommand& command : n.drawing) {
        // A return inside this visitor ends the current command alone: the loop goes on with the
        // next one and PopClipRect below is still reached. Positions go through m.at, while
        // lengths such as radii and stroke widths are just multiplied by the scale.
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                const ImU32 colour = col(canvas_color(s, o, c.color));
                if constexpr (std::is_same_v<C, cmd::Rect>) {
                    const ImVec2 a = m.at(c.at);
                    const ImVec2 b = v(a.x + c.size.x * m.s, a.y + c.size.y * m.s);
                    if (finite({a.x, a.y, b.x, b.y}))
                        list.AddRectFilled(a, b, colour, float(corner_radius(c.radius * m.s)));
                } else if constexpr (std::is_same_v<C, cmd::Circle>) {
                    const ImVec2 a = m.at(c.at);
                    const float r = c.r * m.s;
                    if (finite({a.x, a.y, r}) && r > 0) list.AddCircleFilled(a, r, colour);
                } else if constexpr (std::is_same_v<C, cmd::Ring>) {
                    const ImVec2 a = m.at(c.at);
                    const float r = c.r * m.s, w = c.width * m.s;
                    // A segment count of 0 lets ImGui choose the number of segments from the
                    // radius.
                    if (finite({a.x, a.y, r, w}) && r > 0 && w > 0) list.AddCircle(a, r, colour, 0, w);
                } else if constexpr (std::is_same_v<C, cmd::Line>) {
                    const ImVec2 a = m.at(c.a), b = m.at(c.b);
                    const float w = c.width * m.s;
                    if (finite({a.x, a.y, b.x, b.y, w}) && w > 0) list.AddLine(a, b, colour, w);
                } else if constexpr (std::is_same_v<C, cmd::Polygon>) {
                    if (c.points.size() < 3) return;
                    std::vector<ImVec2> points;
                    points.reserve(c.points.size());
                    for (DrawPoint p : c.points) {
                        points.push_back(m.at(p));
                        // One non-finite point drops the whole polygon, since leaving out just
                        // that point would draw a different shape.
                        if (!finite({points.back().x, points.back().y})) return;
                    }
                    list.AddConvexPolyFilled(points.data(), int(points.size()), colour);
                } else if constexpr (std::is_same_v<C, cmd::Text>) {
                    const ImVec2 a = m.at(c.at);
                    const ui::gui::FontFace face = s.mono ? ui::gui::FontFace::Monospace : ui::gui::FontFace::Text;
                    const float size = ui::gui::size_for_em(face, c.size * m.s);
                    if (c.text.empty() || !finite({a.x, a.y, size}) || !(size > 0)) return;
                    const char* begin = c.text.data();
                    const char* end = begin + c.text.size();
                    // The extent is measured without wrapping and halved below, so the command's
                    // point is the centre of the text and not its top left corner.
                    const ImVec2 extent = ui::gui::gui_font(face)->CalcTextSizeA(size, FLT_MAX, 0, begin, end);
                    ui::gui::add_text(list, ui::gui::font_for_size(face, size, begin, end), size,
                                      v(a.x - extent.x / 2, a.y - extent.y / 2), colour, begin, end);
                }
            },
            command);
    }
    ImGui::PopClipRect();
}

// Call this for overflowing nodes only: the content height n is a divisor, and overflow makes it
// larger than the visible height h.
void paint_scroll_bar(ImDrawList& list, const ScreenFrame& f, std::size_t i, float o) {
    const Rect& b = f.border_boxes[i];
    const float h = f.content_boxes[i].height(), n = f.content_heights[i], y = f.scroll_offsets[i];
    const float track = (b.max_y - 4) - (b.min_y + 4);
    // The thumb takes the visible share of the track, but at least 24 so it can be seen, and never
    // more than the track itself. With a box and content area 100 high and content of 400, the
    // track is 92 and the share 23, so the thumb is 24.
    const float thumb = std::min(std::max(h * track / n, 24.0f), track);
    // The offset's share of the scrollable distance is applied to the room the thumb has left. In
    // the same example an offset of 300 out of 300 puts the top at 4 + 68 = 72, and the thumb ends
    // at 96, the end of the track. The lower limit of 1 keeps a tiny overflow from being a
    // near-zero divisor.
    const float top = b.min_y + 4 + y / std::max(n - h, 1.0f) * (track - thumb);
    const Color muted = theme_color(f.styles[i], "--muted", kMutedFallback);
    const Color c = fade(fade(muted, 0.7f), o);
    if (finite({top, thumb}))
        list.AddRectFilled(v(b.max_x - 6, top), v(b.max_x - 2, top + thumb), col(c), 2);
}

void paint_focus_outline(ImDrawList& list, const ComputedStyle& s, const Rect& b, float o) {
    // Distance from the border box to the middle of the stroke: width 2 and offset 2 give 3, so
    // the inner edge of the outline lies exactly 2 away. The corner radius grows by the same
    // distance to stay parallel, and a negative distance does not shrink it.
    const float e = s.outline_width / 2 + s.outline_offset;
    list.AddRect(v(b.min_x - e, b.min_y - e), v(b.max_x + e, b.max_y + e), col(fade(s.outline_color, o)),
                 float(corner_radius(std::max(e, 0.0f) + s.border_radius)), 0, s.outline_width);
}

// Wheel and drag scrolling of an overflowing scroller, on the part of it that can be seen.
void scroll_interaction(const ScreenFrame& f, std::size_t i, const Rect& clip, PaintResult& result) {
    const Rect visible = intersect(f.border_boxes[i], clip);
    if (visible.is_empty()) return;
    const ui::gui::Box box = box_of(visible);
    // Mixing in "scroll" gives the drag an id apart from the node's own, so the two interactions
    // are not taken for one.
    const ui::gui::Id id = ui::gui::mix_id(node_gui_id(f, i), "scroll");
    const ui::gui::Response r = ui::gui::interact(box, id, ui::gui::Sense::Drag);
    float delta = 0;
    // Content follows the pointer, so dragging down by 10 lowers the scroll offset by 10. The
    // delta is only reported: the offsets in the frame stay as they are during this paint.
    if (r.dragged) delta -= r.drag_dy;
    if (ui::gui::pointer_in(box)) delta -= ui::gui::wheel_y();
    result.scroll_deltas[i] += delta;
}

}  // namespace

Color fade(Color c, float o) {
    // Written as a negation so that a NaN opacity also returns the colour unchanged. Red, green
    // and blue shrink along with alpha: opaque white at 0.5 becomes 128 in all four channels,
    // since 127.5 + 0.5 is cut to 128.
    if (!(o < 1)) return c;
    const auto channel = [&](std::uint8_t value) {
        const float x = std::fmin(std::fmax(float(value) * o + 0.5f, 0.0f), 255.0f);
        return static_cast<std::uint8_t>(x);
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

int corner_radius(float radius) {
    // NaN passes through clamp unchanged, and converting it to int is undefined, so it is caught
    // first. An infinite radius is clamped to 255.
    if (std::isnan(radius)) return 0;
    return static_cast<int>(std::clamp(std::round(radius), 0.0f, 255.0f));
}

Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.min_x, b.min_x), std::max(a.min_y, b.min_y), std::min(a.max_x, b.max_x),
            std::min(a.max_y, b.max_y)};
}

Color theme_color(const ComputedStyle& style, std::string_view name, Color fallback) {
    if (const std::string* value = style.vars.find(name))
        if (auto c = css::parse_color(*value)) return *c;
    return fallback;
}

Color canvas_color(const ComputedStyle& style, float opacity, std::string_view text) {
    constexpr std::string_view kCurrent = "currentcolor";
    const bool current = text.size() == kCurrent.size() && std::ranges::equal(text, kCurrent, [](char a, char b) {
                             return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                         });
    Color c = style.color;
    if (!current) c = css::parse_color(text).value_or(Color{255, 0, 255, 255});
    return fade(c, opacity);
}

// A node that ignores the pointer is no island even with a background, but its children can still
// be. A scroller counts only while its content overflows, so a node can move between the base
// layer and a layer of its own as its content changes.
bool is_island(const ScreenFrame& f, std::size_t i) {
    const ComputedStyle& s = f.styles[i];
    if (!s.display || !s.pointer_events) return false;
    const engine::world::ComponentNode& n = f.nodes[i];
    return n.focusable || n.tag == "input" || (s.scroll && overflows(f, i)) || visible_alpha(s.background) ||
           (s.border_width > 0 && visible_alpha(s.border_color));
}

// islands(i) = [i] if island(i) else islands(in-flow children) ++ islands(absolute children)
void collect_islands(const ScreenFrame& f, std::size_t i, std::vector<std::size_t>& out) {
    if (!f.styles[i].display) return;
    // The search stops at the outermost island. Islands nested in it get no layer of their own and
    // are painted in this one, which is what inside_island tells paint_node.
    if (is_island(f, i)) {
        out.push_back(i);
        return;
    }
    for (bool absolute : {false, true})
        for (std::size_t c : f.child_lists[i])
            if (f.styles[c].absolute == absolute) collect_islands(f, c, out);
}

// node -> own drawing, scrolling, interaction, children (in flow, then absolute), scroll bar, outline
void paint_node(const ScreenFrame& f, std::size_t i, const Rect& clip, bool inside_island, PaintResult& result) {
    const ComputedStyle& s = f.styles[i];
    // In the base pass an island is left out with its whole subtree, because its own layer paints
    // it later. Without the inside_island flag the island's own pass would stop here too.
    if (!s.display || (!inside_island && is_island(f, i))) return;
    const engine::world::ComponentNode& n = f.nodes[i];
    const Rect& b = f.border_boxes[i];
    const Rect& k = f.content_boxes[i];
    const float o = f.opacities[i];
    ImDrawList& list = ui::gui::painter();
    const bool scrolls = s.scroll && overflows(f, i);

    push_clip(clip);
    // Visibility covers this node's own drawing. An invisible node still takes part in interaction
    // and its children are still walked, whereas display off ends the walk above.
    if (s.visible) {
        if (visible_alpha(s.background)) fill_box(list, b, fade(s.background, o), s.border_radius);
        if (s.border_width > 0 && visible_alpha(s.border_color))
            stroke_inside(list, b, fade(s.border_color, o), s.border_width, s.border_radius);
        if (n.tag == "toggle") paint_toggle(list, s, n, b, o);
        if (n.tag != "input") {
            if (n.children.empty() && !n.text.empty()) paint_text(list, s, n.text, k, o);
            if (f.images[i]) paint_picture(list, *f.images[i], s, k, clip, o);
            // A canvas paints whenever it has commands, children or not, clipped to its
            // content box: the painter's rule wins over the drawing methods' narrower one.
            if (!n.drawing.empty()) paint_canvas(list, n, s, k, clip, o);
        }
    }
    if (scrolls) scroll_interaction(f, i, clip, result);
    interact_node(f, i, result);
    ImGui::PopClipRect();

    // Children are clipped to the border box when the style asks for it. Otherwise they get the
    // ancestors' clip and may reach outside their parent.
    const Rect inner = s.clip ? intersect(clip, b) : clip;
    for (bool absolute : {false, true})
        for (std::size_t c : f.child_lists[i])
            if (f.styles[c].absolute == absolute) paint_node(f, c, inner, inside_island, result);

    if (s.visible) {
        // The scroll bar and outline come after the children to lie on top of them. They use the
        // node's incoming clip, not the inner one, because the outline usually lies outside the
        // border box and would be cut off.
        push_clip(clip);
        if (scrolls) paint_scroll_bar(list, f, i, o);
        if (result.states[i].focused && s.outline_width > 0) paint_focus_outline(list, s, b, o);
        ImGui::PopClipRect();
    }
}

PaintResult paint_layers(ui::gui::GuiContext&, const ScreenFrame& f, const Rect& viewport, ui::gui::Order order) {
    PaintResult result;
    // Both lists are sized before the early return, so they have one entry per node even for nodes
    // that are never painted.
    result.states.resize(f.nodes.size());
    result.scroll_deltas.resize(f.nodes.size());
    if (f.nodes.empty()) return result;
    ui::gui::begin_layer(ui::gui::mix_id(f.screen_id, "base"), order, viewport.min_x, viewport.min_y,
                         viewport.width(), viewport.height(), false, box_of(viewport));
    paint_node(f, 0, viewport, false, result);
    // painter() is the list of the layer being painted, so its size must be read before end_layer.
    result.draw_bytes += list_bytes(ui::gui::painter());
    ui::gui::end_layer();

    std::vector<std::size_t> islands;
    collect_islands(f, 0, islands);
    const ui::gui::Id island_seed = ui::gui::mix_id(f.screen_id, "island");
    for (std::size_t i : islands) {
        const Rect& b = f.border_boxes[i];
        // An island without area gets no layer, and neither do its children. The negated form also
        // skips boxes with NaN edges.
        if (!(b.max_x > b.min_x && b.max_y > b.min_y)) continue;
        // The layer id comes from the node's uid and not its index, so it stays the same when
        // other nodes are added or removed before it.
        ui::gui::begin_layer(ui::gui::mix_id(island_seed, f.nodes[i].uid), order, b.min_x, b.min_y, b.width(),
                             b.height(), true, box_of(viewport));
        paint_node(f, i, viewport, true, result);
        result.draw_bytes += list_bytes(ui::gui::painter());
        ui::gui::end_layer();
    }
    return result;
}

}  // namespace ui::components
