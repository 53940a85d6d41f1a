/*
 * Checks the markup parser by feeding it short sources and comparing the node tree, the collected
 * style text or the exact error message. The tests go through the parse helper below, which runs a
 * new parser on each source and returns both of its outputs. They pin down how names, attributes,
 * entities and white space are normalised, when text folds into its element, how deep nesting may
 * go, and how many bytes a parsed tree is counted as holding.
 */
#include "ui/components/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Either the nodes or an error message, together with the style text, which the parser collects on
// its own object and which is taken from there before that object goes away.
struct Parsed {
    base::Result<std::vector<ui::components::markup::MarkupNode>> nodes;
    std::string css;
};

Parsed parse(std::string_view text) {
    ui::components::markup::MarkupParser parser;
    parser.source = text;
    auto nodes = ui::components::markup::parse(parser);
    return {std::move(nodes), parser.css};
}

TEST(Markup, ErrorsCarryTheLineWhereTheyAreFound) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<row>\n< x>", "line 2: expected a tag name after <"},
        {"<", "line 1: expected a tag name after <"},
        {"<row\n a=1", "line 2: <row is never finished with >"},
        {"<row / >", "line 1: unexpected / in <row>"},
        {"<row =x>", "line 1: unexpected = in <row>"},
        {"<row\n\n a=\"x>", "line 3: the a attribute's quote is never closed"},
        {"<row>\n<style a=1>row {}", "line 2: <style> is never closed"},
        {"<row>\n</row", "line 2: a closing tag has no >"},
        {"x\n</row>", "line 2: </row> has no <row>"},
        {"<row><column>\n\n</row>", "line 3: </row> closes <column>"},
        {"<!-- x", "line 1: a comment is never closed"},
        {"<row>\n<column>\n<text>hi</text>", "line 3: <column> is never closed"},
        // An unquoted value keeps a "/" before ">", so the tag is not self-closing.
        {"<img src=a.png/>", "line 1: <img> is never closed"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        ASSERT_FALSE(p.nodes.has_value()) << c.text;
        EXPECT_EQ(p.nodes.error(), c.error) << c.text;
    }
}

TEST(Markup, TreeWithAttributesTextAndStyle) {
    // Tag and attribute names are lowercased while values keep their case. Values may be in either
    // kind of quote, bare, or left out, which gives an empty string. A closing tag may differ in
    // case and contain spaces, though an opening one may not have a space after <.
    const Parsed p = parse(
        "<Column ID=\"Main\" Class='a B' hidden data=x/y>\n"
        "  hello   <b>big</b>\n  world\n"
        "  <img src=\"p.png\" />\n"
        "  <style>row { gap: 1px; }</STYLE>\n"
        "  <style>a &amp; b</style>\n"
        "</ column >");
    ASSERT_TRUE(p.nodes.has_value()) << p.nodes.error();
    ASSERT_EQ(p.nodes->size(), 1u);
    const ui::components::markup::MarkupNode& column = (*p.nodes)[0];
    EXPECT_EQ(column.tag, "column");
    using Attrs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(column.attrs, (Attrs{{"id", "Main"}, {"class", "a B"}, {"hidden", ""}, {"data", "x/y"}}));
    // Two texts, <b>, <img> and two <style> nodes; the white space between them makes no nodes.
    ASSERT_EQ(column.children.size(), 6u);
    EXPECT_EQ(column.children[0].tag, "text");
    EXPECT_EQ(column.children[0].text, "hello");
    EXPECT_EQ(column.children[1].tag, "b");
    EXPECT_EQ(column.children[1].children.size(), 1u);
    EXPECT_EQ(column.children[2].text, "world");
    EXPECT_EQ(column.children[3].tag, "img");
    EXPECT_TRUE(column.children[3].children.empty());
    EXPECT_EQ(column.children[4].tag, "style");
    EXPECT_TRUE(column.children[4].children.empty());
    // Blocks are joined in source order with a newline after each, and entities in them stay as
    // written, since style text is not decoded.
    EXPECT_EQ(p.css, "row { gap: 1px; }\na &amp; b\n");
}

TEST(Markup, TextOnlyElementsTakeTheirChildrensText) {
    // Text folds into its element when the children are nothing but text without attributes; the
    // pieces around the comment join with one space. A child of another kind, or a <text> with a
    // class, keeps the children and leaves the element's own text empty.
    const struct {
        const char* text;
        const char* own_text;
        size_t children;
    } cases[] = {
        {"<button>Play <!-- c --> now</button>", "Play now", 0},
        {"<button><icon name=\"x\"/></button>", "", 1},
        {"<button><text>Go</text></button>", "Go", 0},
        {"<button><text class=big>Go</text></button>", "", 1},
        {"<button></button>", "", 0},
        {"<heading>  Two\n\tlines </heading>", "Two lines", 0},
        {"<row>Not folded</row>", "", 1},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        ASSERT_TRUE(p.nodes.has_value()) << c.text << ": " << p.nodes.error();
        EXPECT_EQ((*p.nodes)[0].text, c.own_text) << c.text;
        EXPECT_EQ((*p.nodes)[0].children.size(), c.children) << c.text;
    }
}

TEST(Markup, EntitiesDecodeInOrderAndNoBreakSpacesCollapseOnlyInText) {
    // The result of one replacement is not decoded again: &amp;lt; becomes &lt; and not <. Unknown
    // entities such as &copy; pass through unchanged.
    EXPECT_EQ(ui::components::markup::decode_entities("&lt;a&gt; &quot;&#39; &amp;lt; &copy;"), "<a> \"' &lt; &copy;");
    const Parsed p = parse("<text title=\"a&nbsp;b\">&nbsp;x&nbsp;&nbsp;y&nbsp;</text>");
    ASSERT_TRUE(p.nodes.has_value());
    EXPECT_EQ((*p.nodes)[0].text, "x y");
    // In an attribute the no-break space survives; in the text above it counts as white space, so
    // it is trimmed at the ends and a run becomes one space.
    EXPECT_EQ((*p.nodes)[0].attrs[0].second, "a\u00A0b");
}

TEST(Markup, WhiteSpaceOnlyTextMakesNoNode) {
    const Parsed p = parse("  \n <row>\n\t </row>  ");
    ASSERT_TRUE(p.nodes.has_value());
    ASSERT_EQ(p.nodes->size(), 1u);
    EXPECT_TRUE((*p.nodes)[0].children.empty());
}

TEST(Markup, DeepNestingStopsWithAnError) {
    std::string deep;
    // The limit stops the parser at the 257th tag, so the depth is reported and not the missing
    // closing tags. Exactly 256 levels, closed properly, still parse.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    const Parsed p = parse(deep);
    ASSERT_FALSE(p.nodes.has_value());
    EXPECT_EQ(p.nodes.error(), "line 1: <a> is nested more than 256 deep");
    std::string fine;
    for (int i = 0; i < 256; ++i) fine += "<a>";
    for (int i = 0; i < 256; ++i) fine += "</a>";
    EXPECT_TRUE(parse(fine).nodes.has_value());
}

TEST(Markup, BinaryInputGivesNodesOrAnError) {
    // The explicit length keeps the zero byte, which would otherwise end the string before it
    // began.
    const std::string inputs[] = {std::string("<a \xff\xfe=1>\xc3</a>"), std::string("\0<\x80>", 4), "<\xe0\x89", "\xf0<b>"};
    for (const std::string& input : inputs) {
        const Parsed p = parse(input);
        // Either outcome is fine for such bytes; what counts is that the parser returns, and that
        // an error still has its line prefix.
        if (!p.nodes) {
            EXPECT_TRUE(p.nodes.error().starts_with("line ")) << p.nodes.error();
        }
    }
}

// What a parse holds, which a `.ui` load counts in its mod's budget: each node's record, tag and
// text, and each attribute's pair, name and value, as decoded; a text-only element's folded
// children are gone, a <style> block's text is the parser's own.
TEST(Markup, HeldBytesAreTheNodesRecordsTextsAndAttributes) {
    // Lengths are counted, not capacities. Loose text becomes a node whose tag is the 4 letters of
    // "text", so "hi" costs node + 4 + 2. In the <row><column> case the four nodes are row, column
    // and their two texts.
    constexpr size_t node = sizeof(ui::components::markup::MarkupNode), attr = sizeof(std::pair<std::string, std::string>);
    const struct {
        const char* text;
        size_t bytes;
    } cases[] = {
        {"", 0},
        {"<row/>", node + 3},
        {"hi", node + 4 + 2},
        {"<row a=1 bb='22' c/>", node + 3 + 3 * attr + (1 + 1) + (2 + 2) + 1},
        {"<row a=\"&amp;&lt;\"/>", node + 3 + attr + 1 + 2},
        {"<row><column>x</column> y</row>", 4 * node + 3 + 6 + (4 + 1) + (4 + 1)},
        {"<button>Go <b>x</b></button>", 4 * node + 6 + (4 + 2) + 1 + (4 + 1)},
        {"<button> Go </button>", node + 6 + 2},
        {"<style>row { gap: 1px }</style><row/>", 2 * node + 5 + 3},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        ASSERT_TRUE(p.nodes.has_value()) << c.text << ": " << p.nodes.error();
        EXPECT_EQ(ui::components::markup::held_bytes(*p.nodes), c.bytes) << c.text;
    }
}

}  // namespace
