#pragma once
// Flex layout of a mod screen: every node is a flex container for its children (a column
// unless its style says row), leaves are sized by their text or picture, absolutely placed
// children sit against their parent's padding box, and percentages resolve against the
// containing size when that size is known. Two operations recurse into each other:
// `layout_node` sizes one node under constraints and, given a position, places its subtree;
// `flex_layout` measures or arranges the content of one node.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sys/rect.h"
#include "ui/components/style.h"

namespace ui::components {

// What layout measures inside a node, chosen once per frame by the screen pipeline.
struct NodeContent {
    enum class Kind : std::uint8_t { Container, Text, Image, Empty };
    Kind kind = Kind::Container;
    std::string_view text;                  // Text: refers into the frame's node list
    float image_width = 0, image_height = 0;  // Image: the picture's pixel size

    static NodeContent container() { return {}; }
    static NodeContent empty() { return {Kind::Empty, {}, 0, 0}; }
    static NodeContent of_text(std::string_view text) { return {Kind::Text, text, 0, 0}; }
    static NodeContent image(float width, float height) { return {Kind::Image, {}, width, height}; }
};

using sys::Rect;

}  // namespace ui::components

namespace ui::components::layout {

using ui::components::ComputedStyle;
using ui::components::NodeContent;
using components::Rect;

struct Extent {
    float width = 0, height = 0;
};

struct Point {
    float x = 0, y = 0;
};

// Width and height of a text laid out with the style's font, line height and alignment,
// wrapped at max(width, 1) points with no limit on rows.
using MeasureText = std::function<Extent(std::string_view text, const ComputedStyle& style, float width)>;

// The measure cache's key: every length as its exact bit pattern, an available length
// together with its fit flag.
struct MeasureKey {
    std::size_t node;
    std::uint32_t available_width, available_height, containing_width, containing_height;
    bool fit_width, fit_height;
    bool operator==(const MeasureKey&) const = default;
};

struct MeasureKeyHash {
    std::size_t operator()(const MeasureKey& k) const;
};

// The layout's view of one screen's frame; the lists are indexed by node and owned by the
// frame. The cache lives as long as the context: one screen, one frame.
struct LayoutContext {
    std::span<const ComputedStyle> styles;
    std::span<const std::vector<std::size_t>> child_lists;
    std::span<const NodeContent> contents;
    std::span<Rect> border_boxes;
    std::span<Rect> content_boxes;
    std::span<float> content_heights;
    MeasureText measure_text;

    std::unordered_map<MeasureKey, Extent, MeasureKeyHash> cache;
    std::size_t flex_layout_calls = 0;
    std::size_t cache_hits = 0;
};

// Sizes node `index`; with a position also places it and its subtree. A clear fit flag
// imposes the available length, a set one lets the node choose up to it.
Extent layout_node(LayoutContext& context, std::size_t index, bool fit_width, float available_width, bool fit_height,
                   float available_height, float containing_width, float containing_height,
                   std::optional<Point> position);
// The content size of node `index`; with an origin also places its in-flow children.
Extent flex_layout(LayoutContext& context, std::size_t index, float inner_width, bool want_width, bool height_definite,
                   float inner_height, std::optional<Point> origin);

std::vector<std::size_t> flow_children(std::span<const std::size_t> children, std::span<const ComputedStyle> styles);
std::vector<std::size_t> absolute_children(std::span<const std::size_t> children, std::span<const ComputedStyle> styles);

// Per line: the items' main sizes and main-axis margins plus the gaps between them.
// `margins` are per item (top, right, bottom, left), indexed like `main_sizes`.
std::vector<float> line_main_sizes(const std::vector<std::vector<std::size_t>>& lines,
                                   std::span<const std::array<float, 4>> margins, std::span<const float> main_sizes,
                                   bool row, float main_gap);

}  // namespace ui::components::layout
