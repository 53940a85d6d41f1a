#include "ui/components/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ui::components::layout {
namespace {

using ui::components::Align;
using ui::components::Justify;
using ui::components::Size;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();

enum Side { kTop, kRight, kBottom, kLeft };

// Px gives its length; a percentage needs a finite basis; Auto gives nothing.
std::optional<float> resolve(Size size, float basis) {
    switch (size.kind) {
        case Size::Kind::Px: return size.value;
        case Size::Kind::Percent:
            if (!std::isfinite(basis)) return std::nullopt;
            return size.value * basis / 100;
        case Size::Kind::Auto: return std::nullopt;
    }
    return std::nullopt;
}

float resolve_or_zero(Size size, float basis) { return resolve(size, basis).value_or(0); }

// Clamps that ignore a limit that is not a number (it can only come from arithmetic on
// infinite lengths) and read a value that is not a number as 0, so no NaN reaches a box.
float clamp_length(float value, float low, float high) {
    if (std::isnan(value)) value = 0;
    if (!std::isnan(high) && value > high) value = high;
    if (!std::isnan(low) && value < low) value = low;
    return value;
}

struct Limits {
    float low, high;
};

// A minimum (Auto gives 0) and a maximum (Auto or unresolvable gives +infinity), the
// maximum raised to the minimum.
Limits limits(Size minimum, Size maximum, float basis) {
    Limits l{resolve(minimum, basis).value_or(0), resolve(maximum, basis).value_or(kInfinity)};
    if (l.high < l.low) l.high = l.low;
    return l;
}

bool all_finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

Align alignment_of(const ComputedStyle& item, const ComputedStyle& container) {
    return item.align_self.value_or(container.align_items);
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The in-flow items of one container with what the passes below work out for them.
struct Item {
    std::size_t node;
    std::array<float, 4> margin;
    Align align;
    float main = 0, min_main = 0, cross = 0;
};

Extent flex_container(LayoutContext& ctx, std::size_t index, float W, bool want_width, bool definite, float H,
                      std::optional<Point> origin) {
    const ComputedStyle& s = ctx.styles[index];
    const std::vector<std::size_t> flow = flow_children(ctx.child_lists[index], ctx.styles);
    if (flow.empty()) return {0, 0};
    const bool row = s.row;
    const float main_gap = row ? s.column_gap : s.row_gap;
    const float cross_gap = row ? s.row_gap : s.column_gap;
    // A percentage margin against an unbounded width would be infinite, so margins then take 0
    // as their basis. A height that is not definite is NaN, so that a percentage against it
    // resolves to nothing and counts as Auto.
    const float CW = std::isfinite(W) ? W : 0;
    const float HB = definite ? H : kUnknown;

    std::vector<Item> items;
    items.reserve(flow.size());
    for (std::size_t child : flow) {
        const ComputedStyle& t = ctx.styles[child];
        Item item{child, {}, alignment_of(t, s)};
        for (int side = 0; side < 4; ++side) item.margin[side] = resolve_or_zero(t.margin[side], CW);
        const float inner = std::max(W - item.margin[kRight] - item.margin[kLeft], 0.0f);
        if (row) {
            if (auto v = resolve(t.flex_basis, W)) item.main = *v;
            else if (auto w = resolve(t.width, W)) item.main = *w;
            else item.main = layout_node(ctx, child, true, inner, true, kInfinity, W, HB, std::nullopt).width;
        } else {
            std::optional<float> given;
            if (definite) {
                given = resolve(t.flex_basis, H);
                if (!given) given = resolve(t.height, H);
            } else if (t.height.kind == Size::Kind::Px) {
                given = t.height.value;
            }
            if (given) {
                item.main = *given;
            } else {
                // An item that will be stretched across the column ends up exactly that wide, so
                // its height is measured at that width rather than at its natural one. While the
                // column measures its own width, there is no width to stretch to yet.
                const bool impose = item.align == Align::Stretch && !resolve(t.width, W) && !want_width;
                item.main = layout_node(ctx, child, !impose, inner, true, kInfinity, W, HB, std::nullopt).height;
            }
        }
        const Limits l = row ? limits(t.min_width, t.max_width, W) : limits(t.min_height, t.max_height, HB);
        item.min_main = l.low;
        item.main = clamp_length(item.main, l.low, l.high);
        items.push_back(item);
    }

    // Lines: a row with wrap starts a new line when the next item would pass W by more than half a
    // point. The slack keeps a row that was given the width its items add up to (its own measured
    // width) from wrapping its last item over a rounding difference in the sum.
    const float M = row ? W : (definite ? H : kInfinity);
    const int main_a = row ? kLeft : kTop, main_b = row ? kRight : kBottom;
    const int cross_a = row ? kTop : kLeft, cross_b = row ? kBottom : kRight;
    std::vector<std::vector<std::size_t>> lines(1);
    float used = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        float outer = items[k].main + items[k].margin[main_a] + items[k].margin[main_b];
        if (row && s.wrap && !lines.back().empty() && main_gap + used + outer > W + 0.5f) {
            lines.push_back({k});
            used = outer;
            continue;
        }
        if (!lines.back().empty()) outer += main_gap;
        lines.back().push_back(k);
        used += outer;
    }

    std::vector<std::array<float, 4>> margins(items.size());
    std::vector<float> mains(items.size());
    const auto refresh = [&] {
        for (std::size_t k = 0; k < items.size(); ++k) {
            margins[k] = items[k].margin;
            mains[k] = items[k].main;
        }
        return line_main_sizes(lines, margins, mains, row, main_gap);
    };
    std::vector<float> line_mains = refresh();

    // Flexing: one pass of grow or shrink per line. There is nothing to share out along an
    // infinite main axis, and a row measuring its own width wants its items' natural sizes, not
    // sizes grown into a width that is not known yet.
    if (std::isfinite(M) && !(row && want_width)) {
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const float free = M - line_mains[n];
            if (free > 0) {
                float grow = 0;
                for (std::size_t k : lines[n]) grow += ctx.styles[items[k].node].flex_grow;
                if (grow > 0)
                    for (std::size_t k : lines[n]) items[k].main += ctx.styles[items[k].node].flex_grow * free / grow;
            } else if (free < 0) {
                // Shrinking is weighted by size, so a large item gives up more than a small one.
                // An item held at its minimum does not pass its share on: the line overflows.
                float weight = 0;
                for (std::size_t k : lines[n]) weight += ctx.styles[items[k].node].flex_shrink * items[k].main;
                if (weight > 0)
                    for (std::size_t k : lines[n]) {
                        Item& item = items[k];
                        item.main += ctx.styles[item.node].flex_shrink * free * item.main / weight;
                        item.main = std::max(item.main, item.min_main);
                    }
            }
        }
        line_mains = refresh();
    }

    // Cross sizes, then each line's cross size.
    std::vector<float> line_cross(lines.size(), 0);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        for (std::size_t k : lines[n]) {
            Item& item = items[k];
            const ComputedStyle& t = ctx.styles[item.node];
            const float inner = std::max(W - item.margin[kRight] - item.margin[kLeft], 0.0f);
            if (row) {
                if (auto h = resolve(t.height, HB)) item.cross = *h;
                else item.cross = layout_node(ctx, item.node, false, item.main, true, kInfinity, W, HB, std::nullopt).height;
            } else {
                if (auto w = resolve(t.width, W)) item.cross = *w;
                // A stretched item's width is already known: the column's, less its margins.
                else if (item.align == Align::Stretch && !want_width) item.cross = inner;
                else item.cross = layout_node(ctx, item.node, true, inner, false, item.main, W, HB, std::nullopt).width;
            }
            line_cross[n] = std::max(line_cross[n], item.cross + item.margin[cross_a] + item.margin[cross_b]);
        }
    }
    // A single line spans the container's cross size, so that stretching, centring and end
    // alignment are measured against the container rather than against its largest item.
    if (lines.size() == 1) {
        if (row && definite) line_cross[0] = std::max(line_cross[0], H);
        if (!row && !want_width) line_cross[0] = std::max(line_cross[0], W);
    }
    // A column measuring its own width has no width to stretch its items to yet.
    if (row || !want_width) {
        for (std::size_t n = 0; n < lines.size(); ++n)
            for (std::size_t k : lines[n]) {
                Item& item = items[k];
                const ComputedStyle& t = ctx.styles[item.node];
                const bool cross_auto = row ? !resolve(t.height, HB) : !resolve(t.width, W);
                if (cross_auto && item.align == Align::Stretch)
                    item.cross = std::max(line_cross[n] - item.margin[cross_a] - item.margin[cross_b], 0.0f);
            }
    }

    float L = 0, X = 0;
    for (float m : line_mains) L = std::max(L, m);
    for (float c : line_cross) X += c;
    X += static_cast<float>(lines.size() - 1) * cross_gap;
    Extent content = row ? Extent{L, X} : Extent{X, L};
    // Only a measurement reports the content's own width; otherwise the caller fixed it.
    if (!want_width) content.width = W;

    if (origin) {
        // An unbounded column has no free space to justify: its lines are as long as it is.
        const float main_space = std::isfinite(M) ? M : L;
        float cross_offset = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const float free = std::max(main_space - line_mains[n], 0.0f);
            const float count = static_cast<float>(lines[n].size());
            float position = 0, extra = 0;
            switch (s.justify_content) {
                case Justify::Start: break;
                case Justify::Center: position = free / 2; break;
                case Justify::End: position = free; break;
                case Justify::SpaceBetween: extra = count > 1 ? free / (count - 1) : 0; break;
                case Justify::SpaceAround: position = free / (2 * count), extra = free / count; break;
                case Justify::SpaceEvenly: position = extra = free / (count + 1); break;
            }
            for (std::size_t k : lines[n]) {
                const Item& item = items[k];
                const float slack = line_cross[n] - item.cross - item.margin[cross_a] - item.margin[cross_b];
                const float align = item.align == Align::Center ? slack / 2 : item.align == Align::End ? slack : 0;
                if (row) {
                    const Point at{origin->x + position + item.margin[kLeft], origin->y + cross_offset + align + item.margin[kTop]};
                    layout_node(ctx, item.node, false, item.main, false, item.cross, W, HB, at);
                } else {
                    const Point at{origin->x + cross_offset + align + item.margin[kLeft], origin->y + position + item.margin[kTop]};
                    layout_node(ctx, item.node, false, item.cross, false, item.main, W, HB, at);
                }
                position += item.main + item.margin[main_a] + item.margin[main_b] + main_gap + extra;
            }
            cross_offset += line_cross[n] + cross_gap;
        }
    }
    return content;
}

// Absolute children against the padding box of a placed node.
void place_absolute_children(LayoutContext& ctx, std::size_t index, const Rect& border, const Rect& content) {
    const float bw = ctx.styles[index].border_width;
    const Rect K{border.min_x + bw, border.min_y + bw, border.max_x - bw, border.max_y - bw};
    const float cw = K.width(), ch = K.height();
    for (std::size_t child : absolute_children(ctx.child_lists[index], ctx.styles)) {
        const ComputedStyle& t = ctx.styles[child];
        const auto top = resolve(t.inset[kTop], ch), bottom = resolve(t.inset[kBottom], ch);
        const auto left = resolve(t.inset[kLeft], cw), right = resolve(t.inset[kRight], cw);
        const auto axis = [](Size own, float basis, std::optional<float> a, std::optional<float> b) {
            if (auto v = resolve(own, basis)) return std::pair{false, *v};
            if (a && b) return std::pair{false, std::max(basis - *a - *b, 0.0f)};
            return std::pair{true, basis};
        };
        const auto [fit_w, width] = axis(t.width, cw, left, right);
        const auto [fit_h, height] = axis(t.height, ch, top, bottom);
        const Extent size = layout_node(ctx, child, fit_w, width, fit_h, height, cw, ch, std::nullopt);
        const float x = left ? K.min_x + *left : right ? K.max_x - *right - size.width : content.min_x;
        const float y = top ? K.min_y + *top : bottom ? K.max_y - *bottom - size.height : content.min_y;
        layout_node(ctx, child, false, size.width, false, size.height, cw, ch, Point{x, y});
    }
}

}  // namespace

std::size_t MeasureKeyHash::operator()(const MeasureKey& k) const {
    std::uint64_t h = k.node * 0x9E3779B97F4A7C15ull;
    const auto mix = [&](std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    };
    mix(k.available_width | (std::uint64_t{k.fit_width} << 32));
    mix(k.available_height | (std::uint64_t{k.fit_height} << 32));
    mix(k.containing_width);
    mix(k.containing_height);
    return static_cast<std::size_t>(h);
}

std::vector<std::size_t> flow_children(std::span<const std::size_t> children, std::span<const ComputedStyle> styles) {
    std::vector<std::size_t> out;
    for (std::size_t c : children)
        if (styles[c].display && !styles[c].absolute) out.push_back(c);
    return out;
}

std::vector<std::size_t> absolute_children(std::span<const std::size_t> children, std::span<const ComputedStyle> styles) {
    std::vector<std::size_t> out;
    for (std::size_t c : children)
        if (styles[c].display && styles[c].absolute) out.push_back(c);
    return out;
}

std::vector<float> line_main_sizes(const std::vector<std::vector<std::size_t>>& lines,
                                   std::span<const std::array<float, 4>> margins, std::span<const float> main_sizes,
                                   bool row, float main_gap) {
    std::vector<float> out;
    out.reserve(lines.size());
    for (const std::vector<std::size_t>& line : lines) {
        float sum = 0;
        for (std::size_t k : line)
            sum += (row ? margins[k][kLeft] + margins[k][kRight] : margins[k][kTop] + margins[k][kBottom]) + main_sizes[k];
        if (!line.empty()) sum += static_cast<float>(line.size() - 1) * main_gap;
        out.push_back(sum);
    }
    return out;
}

Extent flex_layout(LayoutContext& ctx, std::size_t index, float W, bool want_width, bool height_definite, float H,
                   std::optional<Point> origin) {
    ++ctx.flex_layout_calls;
    const NodeContent& content = ctx.contents[index];
    switch (content.kind) {
        case NodeContent::Kind::Empty: return {0, 0};
        case NodeContent::Kind::Image: {
            const float iw = content.image_width, ih = content.image_height;
            if (!(iw > 0 && ih > 0)) return {0, 0};
            float scale = std::min(W / iw, 1.0f);
            if (std::isnan(scale)) scale = 1;
            return {iw * scale, ih * scale};
        }
        case NodeContent::Kind::Text: {
            const Extent text = ctx.measure_text(content.text, ctx.styles[index], W);
            return {want_width ? std::min(text.width, W) : W, text.height};
        }
        case NodeContent::Kind::Container: break;
    }
    return flex_container(ctx, index, W, want_width, height_definite, H, origin);
}

Extent layout_node(LayoutContext& ctx, std::size_t index, bool fit_width, float available_width, bool fit_height,
                   float available_height, float containing_width, float containing_height,
                   std::optional<Point> position) {
    const MeasureKey key{index,          bits(available_width), bits(available_height), bits(containing_width),
                         bits(containing_height), fit_width,    fit_height};
    if (!position) {
        if (auto it = ctx.cache.find(key); it != ctx.cache.end()) {
            ++ctx.cache_hits;
            return it->second;
        }
    }
    const ComputedStyle& s = ctx.styles[index];
    if (!s.display) {
        if (position) ctx.border_boxes[index] = ctx.content_boxes[index] = Rect::empty();
        return {0, 0};
    }
    const float pad_basis = std::isfinite(containing_width) ? containing_width : 0;
    std::array<float, 4> pad;
    for (int side = 0; side < 4; ++side) pad[side] = resolve_or_zero(s.padding[side], pad_basis);
    const Limits lw = limits(s.min_width, s.max_width, containing_width);
    const Limits lh = limits(s.min_height, s.max_height, containing_height);
    const float hx = pad[kRight] + pad[kLeft] + 2 * s.border_width;
    const float vy = pad[kTop] + pad[kBottom] + 2 * s.border_width;
    const std::optional<float> own_w = resolve(s.width, containing_width);
    const std::optional<float> own_h = resolve(s.height, containing_height);

    float w;
    if (!fit_width) w = available_width;
    else if (own_w) w = *own_w;
    else if (own_h && s.aspect_ratio) w = *own_h * *s.aspect_ratio;
    else {
        const float m = flex_layout(ctx, index, std::max(available_width - hx, 0.0f), true, own_h.has_value(),
                                    std::max(own_h.value_or(0) - vy, 0.0f), std::nullopt).width;
        w = std::min(m + hx, std::max(available_width, hx));
    }
    w = clamp_length(w, lw.low, lw.high);
    const float inner_w = std::max(w - hx, 0.0f);

    float h;
    if (!fit_height) h = available_height;
    else if (s.aspect_ratio) h = own_h ? *own_h : w / *s.aspect_ratio;
    else if (own_h) h = *own_h;
    else h = flex_layout(ctx, index, inner_w, false, false, 0, std::nullopt).height + vy;
    h = clamp_length(h, lh.low, lh.high);

    const Extent size{w, h};
    if (!position) {
        ctx.cache[key] = size;
        return size;
    }
    // A box that is not a number (from huge or infinite lengths) is left empty with its
    // subtree, so nothing but finite rectangles reaches the painter.
    const float inner_h = std::max(h - vy, 0.0f);
    const Point content_at{position->x + pad[kLeft] + s.border_width, position->y + pad[kTop] + s.border_width};
    if (!all_finite({position->x, position->y, w, h, content_at.x, content_at.y, inner_w, inner_h,
                     position->x + w, position->y + h, content_at.x + inner_w, content_at.y + inner_h}))
        return size;
    const Rect border{position->x, position->y, position->x + w, position->y + h};
    const Rect content{content_at.x, content_at.y, content_at.x + inner_w, content_at.y + inner_h};
    ctx.border_boxes[index] = border;
    ctx.content_boxes[index] = content;
    if (s.scroll) {
        const float content_height = flex_layout(ctx, index, inner_w, false, false, 0, content_at).height;
        ctx.content_heights[index] = std::isfinite(content_height) ? content_height : 0;
    } else {
        flex_layout(ctx, index, inner_w, false, true, inner_h, content_at);
    }
    place_absolute_children(ctx, index, border, content);
    return size;
}

}  // namespace ui::components::layout
