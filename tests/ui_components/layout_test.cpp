/*
 * Checks flex layout by building small trees of styled nodes and comparing the resulting boxes
 * with figures worked out by hand. A test adds nodes to a Frame, parents before children, runs it
 * at a viewport size, then reads boxes back by the index that add returned. Text is measured with
 * a fixed-advance font, so wrapping and line heights come out as exact numbers. Besides sizes and
 * positions, the tests count layout calls to see when a measurement is reused, and feed in lengths
 * near the limits of float.
 */
#include "ui/components/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixed_advance_font.h"

namespace {

using ui::components::ComputedStyle;
using ui::components::NodeContent;
using ui::components::Rect;
using ui::components::Size;

// One screen's frame: styles built with declarations, children by parent index.
struct Frame {
    // A node is an index into these parallel vectors. add grows the first three together; run
    // sizes the rest to match, and the layout writes its results into them through the context.
    std::vector<ComputedStyle> styles;
    std::vector<std::vector<size_t>> children;
    std::vector<NodeContent> contents;
    std::vector<Rect> border, content;
    std::vector<float> heights;
    std::vector<std::string> texts;
    ui::components::layout::LayoutContext context;

    // The first node added must be the root, since run starts at index 0, and a parent must exist
    // before its children. Declarations are applied in the order given over the initial style, and
    // siblings are laid out in the order they were added.
    size_t add(std::optional<size_t> parent, std::initializer_list<std::pair<const char*, const char*>> css,
               NodeContent what = NodeContent::container()) {
        ComputedStyle s = ui::components::initial_style();
        for (const auto& [name, value] : css) ui::components::css::apply_declaration(s, name, value, 16);
        styles.push_back(s);
        children.emplace_back();
        contents.push_back(what);
        if (parent) children[*parent].push_back(styles.size() - 1);
        return styles.size() - 1;
    }
    size_t text(size_t parent, std::string_view words, std::initializer_list<std::pair<const char*, const char*>> css = {}) {
        return add(parent, css, NodeContent::of_text(words));
    }
    // Lays the root out in a viewport of w x h at (0, 0).
    void run(float w, float h) {
        // Clearing the results first means that a node the layout skips, such as one under
        // display: none, is left with an empty box.
        border.assign(styles.size(), Rect::empty());
        content.assign(styles.size(), Rect::empty());
        heights.assign(styles.size(), 0);
        context = ui::components::layout::LayoutContext{styles, children, contents, border, content, heights, fixed_advance_text, {}, 0, 0};
        // The clear flags ask for exactly w and h instead of a fit within them, though the root's
        // own min and max still apply. Passing a point makes the call place boxes; std::nullopt
        // would only measure.
        ui::components::layout::layout_node(context, 0, false, w, false, h, w, h, ui::components::layout::Point{0, 0});
    }
};

// Takes a position and a size, while Rect stores two corners: box(30, 0, 70, 50) ends at x = 100.
Rect box(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }

}  // namespace

namespace components {
void PrintTo(const Rect& r, std::ostream* out) { *out << "(" << r.min_x << ", " << r.min_y << ")-(" << r.max_x << ", " << r.max_y << ")"; }
}  // namespace components

namespace {

TEST(Layout, RowsWrapWithHalfAPointOfSlack) {
    // The items need 100 + 100 + 101 = 301. At 300.5 they overflow by 0.5, which is still one
    // line; at 300.4 the overflow is 0.6 and the third item wraps.
    for (const auto& [width, lines] : {std::pair{300.5f, 1}, std::pair{300.4f, 2}}) {
        Frame f;
        const size_t row = f.add(std::nullopt, {{"flex-direction", "row"}, {"flex-wrap", "wrap"}});
        const size_t a = f.add(row, {{"width", "100px"}, {"height", "10px"}});
        f.add(row, {{"width", "100px"}, {"height", "10px"}});
        const size_t c = f.add(row, {{"width", "101px"}, {"height", "10px"}});
        f.run(width, 500);
        EXPECT_EQ(f.border[a].min_y, 0) << width;
        if (lines == 1) {
            EXPECT_EQ(f.border[c].min_y, 0);  // on the first line, shrunk by the half point it overflows
            EXPECT_FLOAT_EQ(f.border[c].width(), 101 - 0.5f * 101 / 301);
        } else {
            // The second line starts right below the first, at 10, although the row is 500 high:
            // spare height is not shared out between lines. Alone on its line, the item keeps its
            // full 101.
            EXPECT_EQ(f.border[c], box(0, 10, 101, 10));
        }
    }
    Frame column;
    // Wrapping is for rows. Two 400-high children in a 300-high column stay in one column and run
    // past its end, with flex-shrink 0 keeping them from being squeezed to fit.
    column.add(std::nullopt, {{"flex-wrap", "wrap"}});
    const size_t tall = column.add(0, {{"height", "400px"}, {"flex-shrink", "0"}});
    const size_t next = column.add(0, {{"height", "400px"}, {"flex-shrink", "0"}});
    column.run(100, 300);
    EXPECT_EQ(column.border[tall], box(0, 0, 100, 400));
    EXPECT_EQ(column.border[next], box(0, 400, 100, 400));
}

TEST(Layout, GrowAndShrink) {
    Frame grow;
    grow.add(std::nullopt, {{"flex-direction", "row"}});
    // The widths leave 100 - 20 = 80 free, shared 1 to 3: 10 + 20 = 30 and 10 + 60 = 70.
    const size_t a = grow.add(0, {{"flex-grow", "1"}, {"width", "10px"}});
    const size_t b = grow.add(0, {{"flex-grow", "3"}, {"width", "10px"}});
    grow.run(100, 50);
    EXPECT_EQ(grow.border[a], box(0, 0, 30, 50));
    EXPECT_EQ(grow.border[b], box(30, 0, 70, 50));

    Frame shrink;
    shrink.add(std::nullopt, {{"flex-direction", "row"}});
    // No flex-shrink is given, so the default lets both shrink. The 200 too many is taken in
    // proportion to width, 1 to 3: 100 - 50 = 50 and 300 - 150 = 150.
    const size_t c = shrink.add(0, {{"width", "100px"}});
    const size_t d = shrink.add(0, {{"width", "300px"}});
    shrink.run(200, 50);
    EXPECT_EQ(shrink.border[c].width(), 50);
    EXPECT_EQ(shrink.border[d].width(), 150);

    Frame floor;
    floor.add(std::nullopt, {{"flex-direction", "row"}});
    // Shrinking alone would give 50, and min-width lifts that to 80. The 30 points kept here are
    // not taken from the neighbour, which stays at 150 as in the case above, so the line is 230
    // long in a 200-wide row.
    const size_t e = floor.add(0, {{"width", "100px"}, {"min-width", "80px"}});
    const size_t g = floor.add(0, {{"width", "300px"}});
    floor.run(200, 50);
    EXPECT_EQ(floor.border[e].width(), 80);
    EXPECT_EQ(floor.border[g], box(80, 0, 150, 50));  // the line overflows by 30
}

TEST(Layout, PicturesScaleDownNeverUp) {
    for (const auto& [width, expected] : {std::pair{100.0f, box(0, 0, 100, 50)}, std::pair{1000.0f, box(0, 0, 400, 200)}}) {
        Frame f;
        // Without this the column would stretch the picture to its own width, as happens to the
        // one of zero width below, and the 1000-wide case could not show the natural 400x200.
        f.add(std::nullopt, {{"align-items", "start"}});
        const size_t picture = f.add(0, {}, NodeContent::image(400, 200));
        f.run(width, 1000);
        EXPECT_EQ(f.border[picture], expected) << width;
    }
    Frame zero;
    zero.add(std::nullopt, {});
    // A width of 0 gives no ratio to scale by. The box is still stretched to 100 wide, but its
    // height must come out as 0, not as 200 or something that is not a number.
    const size_t none = zero.add(0, {}, NodeContent::image(0, 200));
    zero.run(100, 100);
    EXPECT_EQ(zero.border[none], box(0, 0, 100, 0));
}

TEST(Layout, JustifyAndAlign) {
    const struct {
        const char* justify;
        float first_x, second_x;
    } cases[] = {
        {"start", 0, 10}, {"center", 40, 50}, {"end", 80, 90},
        {"space-between", 0, 90}, {"space-around", 20, 70}, {"space-evenly", 80.0f / 3, 2 * 80.0f / 3 + 10},
    };
    for (const auto& c : cases) {
        Frame f;
        f.add(std::nullopt, {{"flex-direction", "row"}, {"justify-content", c.justify}, {"align-items", "center"}});
        const size_t a = f.add(0, {{"width", "10px"}, {"height", "10px"}});
        const size_t b = f.add(0, {{"width", "10px"}, {"height", "20px"}});
        f.run(100, 100);
        EXPECT_FLOAT_EQ(f.border[a].min_x, c.first_x) << c.justify;
        EXPECT_FLOAT_EQ(f.border[b].min_x, c.second_x) << c.justify;
        // (100 - 10) / 2: the item is centred in the whole row, not in the 20 points of its taller
        // neighbour, which would put it at 5.
        EXPECT_EQ(f.border[a].min_y, 45);
    }
    Frame single;
    // One item has no gaps between items to divide the free space by, so it has to stay at the
    // start.
    single.add(std::nullopt, {{"flex-direction", "row"}, {"justify-content", "space-between"}});
    const size_t only = single.add(0, {{"width", "10px"}});
    single.run(100, 100);
    EXPECT_EQ(single.border[only], box(0, 0, 10, 100));
}

TEST(Layout, ScrollContentAndTextWrap) {
    Frame f;
    f.add(std::nullopt, {});
    // The 5-point padding leaves 70x90 for children that need 150 + 250. They keep their heights
    // and overflow instead of shrinking to fit.
    const size_t scroller = f.add(0, {{"height", "100px"}, {"overflow", "auto"}, {"padding", "5px"}});
    f.add(scroller, {{"height", "150px"}});
    const size_t second = f.add(scroller, {{"height", "250px"}});
    // 8-point letters: "aaaa bbbb cccc" is 3 words of 32 wrapping at 70 into two lines of 20.
    const size_t words = f.text(0, "aaaa bbbb cccc", {{"line-height", "1.25"}});
    f.run(80, 1000);
    // heights holds the full extent of the children, 150 + 250, without the padding and regardless
    // of the 100-point box; content below holds the part in view.
    EXPECT_EQ(f.heights[scroller], 400);
    EXPECT_EQ(f.border[scroller], box(0, 0, 80, 100));
    EXPECT_EQ(f.content[scroller], box(5, 5, 70, 90));
    EXPECT_EQ(f.border[second], box(5, 155, 70, 250));  // below the scroller's edge
    // The text belongs to the root, so it starts under the scroller's 100-point box, not under its
    // 400 points of content, and has two 20-point lines.
    EXPECT_EQ(f.border[words], box(0, 100, 80, 40));
}

TEST(Layout, AbsoluteChildren) {
    Frame f;
    f.add(std::nullopt, {});
    const size_t parent = f.add(0, {{"width", "300px"}, {"height", "100px"}, {"border", "2px"}, {"padding", "4px"}});
    // An ordinary child 30 high. It does not push the absolute ones down: without a top they start
    // at 6, not at 36.
    f.add(parent, {{"height", "30px"}});
    // Insets count from inside the border, a box of 296x96 starting at (2, 2). Left is 2 + 10 = 12
    // and the width is 296 - 20 = 276.
    const size_t stretched = f.add(parent, {{"position", "absolute"}, {"left", "10px"}, {"right", "10px"}, {"height", "5px"}});
    const size_t corner = f.add(parent, {{"position", "absolute"}, {"width", "7px"}, {"height", "7px"}});
    // The percentage is of the height inside the border: 10% of 96 is 9.6, so the bottom edge lies
    // at 98 - 9.6 = 88.4.
    const size_t bottom_right = f.add(parent, {{"position", "absolute"}, {"right", "0"}, {"bottom", "10%"}, {"width", "20px"}, {"height", "20px"}});
    f.run(300, 300);
    EXPECT_EQ(f.border[stretched], box(12, 6, 276, 5));  // no top: the content box's top edge
    EXPECT_EQ(f.border[corner], box(6, 6, 7, 7));
    EXPECT_EQ(f.border[bottom_right], box(298 - 20, 98 - 9.6f - 20, 20, 20));
}

// A fixed element is placed as an absolute one, against its parent's box: inside an outermost
// column that holds nothing else it lands above the view, inside one that fills the view at its
// bottom.
TEST(Layout, FixedIsPlacedAgainstTheParentsBoxLikeAbsolute) {
    struct Case {
        bool filled;
        const char* position;
        Rect bar;
    };
    // A bar 22 high and 12 above its parent's bottom edge starts 34 above that edge. The bare
    // column is 0 high, as the bar adds nothing to it, giving -34; the filled one is 720 high,
    // giving 686.
    const Case cases[] = {
        {false, "fixed", box(0, -34, 200, 22)},
        {false, "absolute", box(0, -34, 200, 22)},
        {true, "fixed", box(0, 686, 200, 22)},
        {true, "absolute", box(0, 686, 200, 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + (c.filled ? " in a filled column" : " in a bare column"));
        Frame f;
        f.add(std::nullopt, {});
        const size_t column =
            c.filled ? f.add(0, {{"position", "absolute"}, {"inset", "0"}}) : f.add(0, {});
        const size_t bar = f.add(column, {{"position", c.position}, {"bottom", "12px"}, {"width", "200px"}, {"height", "22px"}});
        f.run(1280, 720);
        EXPECT_EQ(f.border[bar], c.bar);
    }
}

TEST(Layout, PercentagesDisplayNoneAndTheRoot) {
    Frame f;
    // The limits win over the 800x600 that run asks for: the width is cut to 500 and the height
    // raised to 700.
    f.add(std::nullopt, {{"max-width", "500px"}, {"min-height", "700px"}});
    const size_t column = f.add(0, {});
    const size_t half = f.add(column, {{"height", "50%"}, {"width", "50%"}}, NodeContent::of_text("ab"));
    const size_t gone = f.add(column, {{"display", "none"}, {"height", "30px"}});
    f.add(gone, {{"height", "30px"}});
    const size_t after = f.add(column, {{"height", "10px"}});
    f.run(800, 600);
    EXPECT_EQ(f.border[0], box(0, 0, 500, 700));
    // Measured while the column's height is not definite, 50% counts as Auto (a 20-point line),
    // so the column is 30 high; placed in that definite height, it is 15.
    EXPECT_EQ(f.border[column], box(0, 0, 500, 30));
    EXPECT_EQ(f.border[half], box(0, 0, 250, 15));
    EXPECT_TRUE(f.border[gone].is_empty());
    // add hands out consecutive indices, so gone + 1 is the child of the hidden node; hiding a
    // node hides what is under it.
    EXPECT_TRUE(f.border[gone + 1].is_empty());
    EXPECT_EQ(f.border[after], box(0, 15, 500, 10));
}

TEST(Layout, SizingIsCachedWithinAFramePlacementNever) {
    Frame f;
    f.add(std::nullopt, {{"flex-direction", "row"}});
    const size_t item = f.add(0, {});
    f.text(item, "abc def");
    f.run(400, 100);
    ui::components::layout::LayoutContext& c = f.context;
    const size_t calls = c.flex_layout_calls;
    // No point is passed, so this only measures. A width of 123 is one that the 400-wide run had
    // no cause to ask for, so the first request has to do real work and move the counter.
    const auto first = ui::components::layout::layout_node(c, item, true, 123, true, INFINITY, 400, 100, std::nullopt);
    const size_t after_first = c.flex_layout_calls;
    EXPECT_GT(after_first, calls);
    const auto second = ui::components::layout::layout_node(c, item, true, 123, true, INFINITY, 400, 100, std::nullopt);
    EXPECT_EQ(c.flex_layout_calls, after_first);
    EXPECT_EQ(first.width, second.width);
    // The same length with the fit flag clear is another request.
    ui::components::layout::layout_node(c, item, false, 123, true, INFINITY, 400, 100, std::nullopt);
    const size_t after_clear = c.flex_layout_calls;
    EXPECT_GT(after_clear, after_first);
    // The same request as the first, but with a point. A remembered size is not enough here,
    // because placing has to write the boxes of the nodes below as well.
    ui::components::layout::layout_node(c, item, true, 123, true, INFINITY, 400, 100, ui::components::layout::Point{0, 0});
    EXPECT_GT(c.flex_layout_calls, after_clear);
}

TEST(Layout, BadLengthsGiveFiniteOrEmptyBoxes) {
    // 3e38 is just under the largest float, about 3.4e38, so adding two such lengths, as with
    // padding on both sides, already overflows to infinity. Infinity minus infinity then gives
    // NaN, which would spread to other boxes.
    const std::vector<std::vector<std::pair<const char*, const char*>>> styles = {
        {{"width", "3e38px"}, {"padding", "3e38px"}},
        {{"width", "1e30%"}, {"margin", "3e38px"}},
        {{"height", "-5px"}, {"gap", "-40px"}, {"flex-grow", "3e38"}},
        {{"min-width", "1e38%"}, {"max-width", "-1e38%"}},
        {{"flex-basis", "3e38px"}, {"flex-shrink", "3e38"}},
        {{"border-width", "3e38px"}, {"line-height", "3e38"}},
        {{"aspect-ratio", "1e-30"}, {"height", "3e38px"}},
        {{"left", "3e38px"}, {"position", "absolute"}, {"right", "-3e38px"}},
    };
    for (size_t k = 0; k < styles.size(); ++k) {
        Frame f;
        f.add(std::nullopt, {{"flex-direction", k % 2 ? "row" : "column"}, {"flex-wrap", "wrap"}});
        for (int i = 0; i < 3; ++i) {
            // An item takes three indices, itself, its text and its picture, so the items are
            // nodes 1, 4 and 7. The direct edits to styles[1] and styles[4] below rely on this.
            const size_t n = f.add(0, {});
            for (const auto& [name, value] : styles[k]) ui::components::css::apply_declaration(f.styles[n], name, value, 16);
            f.text(n, "some words here");
            f.add(n, {}, NodeContent::image(0, 0));
        }
        if (k == 0) {
            // What no stylesheet gives but a computed style could hold.
            ComputedStyle& odd = f.styles[1];
            odd.width = Size::px(NAN);
            odd.height = Size::px(INFINITY);
            odd.row_gap = odd.column_gap = NAN;
            odd.min_height = Size::percent(INFINITY);
            f.styles[4].max_width = Size::px(NAN);
            f.styles[4].margin[0] = Size::px(-INFINITY);
        }
        f.run(300, 200);
        for (size_t i = 0; i < f.styles.size(); ++i) {
            // An empty box is accepted by comparison, whatever numbers it holds; any other must
            // have four finite corners. heights gets no such exception.
            for (const Rect& r : {f.border[i], f.content[i]})
                EXPECT_TRUE(r == Rect::empty() ||
                            (std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y)))
                    << k << " node " << i;
            EXPECT_TRUE(std::isfinite(f.heights[i]));
        }
    }
}

TEST(Layout, DeepChainLaysOut) {
    Frame f;
    f.add(std::nullopt, {});
    for (size_t i = 1; i < 257; ++i) f.add(i - 1, {{"padding", "1px"}});
    f.text(256, "deep");
    f.run(1000, 1000);
    // Node 1 sits at 0 and each level adds a point of padding, so node 256 is at 255 and has lost
    // 255 on both sides. Its height is a 20-point line plus its own padding of 2.
    EXPECT_EQ(f.border[256], box(255, 255, 1000 - 510, 22));
    // If a level measured its child twice without reuse, the work would double at each level and
    // never finish at this depth. The bound allows about 38 calls for each of the 258 nodes.
    EXPECT_LT(f.context.flex_layout_calls, 10000u);
}

}  // namespace
