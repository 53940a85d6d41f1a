/*
 * Checks how style rules are matched to a tree of nodes and turned into computed styles. Small
 * helpers build a node list, parse a sheet, and either list the matching declarations from weakest
 * to strongest or compute a style for each node in turn. Parents come before their children in
 * these lists, because a child starts from its parent's finished style. The later tests compare
 * two faster ways, a rule index and a style cache kept across frames, with the plain computation,
 * which must give equal results.
 */
#include "ui/components/cascade.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "ui/components/default_stylesheet.h"
#include "ui/components/style_cache.h"

namespace {

using engine::world::ComponentNode;
using ui::components::ComputedStyle;
using ui::components::MediaContext;

// The third field says whether the pointer is coarse; width and height come first.
constexpr MediaContext kDesktop{1280, 720, false};

// A node list from (tag, parent index or -1, class words); sibling places are filled in.
std::vector<ComponentNode> tree(std::initializer_list<std::tuple<const char*, int, std::vector<std::string>>> spec) {
    // Parents are given by position in the list. Callers put each parent before its children,
    // since style_all reads the parent's style while it is still filling the list.
    std::vector<ComponentNode> nodes;
    for (const auto& [tag, parent, classes] : spec) {
        ComponentNode n;
        n.tag = tag;
        n.classes = classes;
        if (parent >= 0) n.parent = static_cast<size_t>(parent);
        nodes.push_back(std::move(n));
    }
    // Nodes with an equal parent are siblings, and so are nodes with no parent. For a column with
    // three children the children get index 0, 1 and 2 with a count of 3, while the column itself
    // gets index 0 and a count of 1. This needs the whole list, so it can't be done while the
    // nodes are being added.
    for (size_t i = 0; i < nodes.size(); ++i) {
        size_t index = 0, count = 0;
        for (size_t j = 0; j < nodes.size(); ++j)
            if (nodes[j].parent == nodes[i].parent) {
                if (j < i) ++index;
                ++count;
            }
        nodes[i].sibling_index = index;
        nodes[i].sibling_count = count;
    }
    return nodes;
}

std::vector<std::string> values(const std::vector<const engine::world::css::Declaration*>& declarations) {
    // The declarations are only pointed at, so their texts are copied out here; the caller's
    // parsed sheet may then go away.
    std::vector<std::string> out;
    for (const engine::world::css::Declaration* d : declarations) out.push_back(d->value);
    return out;
}

std::vector<std::string> matched(std::string_view sheet, const std::vector<ComponentNode>& nodes, size_t index,
                                 MediaContext media = kDesktop) {
    const engine::world::css::Stylesheet parsed = ui::components::css::parse_stylesheet(sheet);
    // A selector the parser can't read would otherwise look the same as one that doesn't match,
    // and a case expecting no match would pass for the wrong reason.
    EXPECT_TRUE(parsed.errors.empty());
    return values(ui::components::matching_declarations(parsed.rules, nodes, index, media));
}

// Styles every node of the list in order, each from its parent's style, as a screen does.
std::vector<ComputedStyle> style_all(std::string_view sheet, const std::vector<ComponentNode>& nodes,
                                     std::vector<std::string_view> inline_styles = {}) {
    const engine::world::css::Stylesheet parsed = ui::components::css::parse_stylesheet(sheet);
    std::vector<ComputedStyle> styles;
    // 16 is the rem for the first node only. Once that node is computed, its own font size becomes
    // the rem for the nodes after it.
    float rem = 16;
    for (size_t i = 0; i < nodes.size(); ++i) {
        ComputedStyle s = nodes[i].parent ? ui::components::inherited_style(styles[*nodes[i].parent]) : ui::components::initial_style();
        auto declarations = ui::components::matching_declarations(parsed.rules, nodes, i, kDesktop);
        // The list holds pointers into both the sheet and this vector, so both must live until
        // compute_style returns. Inline declarations are added last, which makes them win over any
        // rule. Nodes past the end of inline_styles get none.
        const auto own = ui::components::css::parse_declarations(i < inline_styles.size() ? inline_styles[i] : "");
        for (const engine::world::css::Declaration& d : own) declarations.push_back(&d);
        ui::components::compute_style(s, declarations, rem);
        if (i == 0) rem = s.font_size;
        styles.push_back(std::move(s));
    }
    return styles;
}

TEST(Cascade, SpecificityThenSourceOrder) {
    auto nodes = tree({{"button", -1, {"primary"}}});
    nodes[0].hovered = true;
    nodes[0].id = "go";
    // The result runs from weakest to strongest. The two button rules have the lowest specificity
    // and keep their source order, 4 then 5; :hover and .primary tie above them, 2 then 3; the
    // compound with a tag, a class and a pseudo-class comes last although it is written first.
    EXPECT_EQ(matched("button.primary:hover { c: 1 } :hover { c: 2 } .primary { c: 3 } button { c: 4 } button { c: 5 }",
                      nodes, 0),
              (std::vector<std::string>{"4", "5", "2", "3", "1"}));
    // A rule takes the largest specificity of its matching selectors.
    EXPECT_EQ(matched(".primary, #go { c: 1 } button.primary.x, .primary.primary { c: 2 }", nodes, 0),
              (std::vector<std::string>{"2", "1"}));
}

TEST(Cascade, PseudoClasses) {
    auto nodes = tree({{"column", -1, {}}, {"input", 0, {}}, {"chip", 0, {}}, {"text", 0, {}}});
    nodes[1].enabled = false;
    nodes[2].checked = true;
    nodes[3].focused = true;
    nodes[3].pressed = true;
    // These rules all have equal specificity, so each expected list is in source order.
    const std::string_view sheet =
        ":root{c:root} :disabled{c:disabled} :checked{c:checked} :focus-visible{c:focus} :focus-within{c:within}"
        " :active{c:active} :first-child{c:first} :last-child{c:last} :hover{c:hover}";
    // A lone root is both the first and the last child. Its focused child doesn't make
    // :focus-within match here: that pseudo-class looks at the node's own focus, as :focus-visible
    // does.
    EXPECT_EQ(matched(sheet, nodes, 0), (std::vector<std::string>{"root", "first", "last"}));
    EXPECT_EQ(matched(sheet, nodes, 1), (std::vector<std::string>{"disabled", "first"}));
    EXPECT_EQ(matched(sheet, nodes, 2), (std::vector<std::string>{"checked"}));
    EXPECT_EQ(matched(sheet, nodes, 3), (std::vector<std::string>{"focus", "within", "active", "last"}));
}

TEST(Cascade, CombinatorsAndBacktracking) {
    // card.a > column.b > row > text; the outer row also carries class b
    const auto nodes = tree({{"row", -1, {"b"}}, {"card", 0, {"a"}}, {"column", 1, {"b"}}, {"row", 2, {}},
                             {"text", 3, {"c"}}, {"Text", 3, {}}});
    // The text node's ancestors are row, column.b, card.a and row.b, from the inside out. So ".a >
    // .b > .c" fails, as the parent of .c is a row without class b, and ".b .b .b .c" fails with
    // just two b ancestors. Five stars joined by ">" use up the whole chain, and a sixth compound
    // has no node left.
    const struct {
        const char* selector;
        bool matches;
    } cases[] = {
        {"text", true},          {"row text", true},         {"row > text", true},      {"card > text", false},
        {"card text", true},     {".a > .b .c", true},       {".a > .b > .c", false},     {".a>.b>row>.c", true},
        {".b .b .c", true},      {".b .b .b .c", false},     {"row row text", true},    {"row > row text", false},
        {"#x text", false},      {"* > * > * > * > *", true}, {"* * * * * *", false},   {"text.c.d", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matched(std::string(c.selector) + " { c: 1 }", nodes, 4).size(), c.matches ? 1u : 0u) << c.selector;
    // A node tag with capitals never matches a tag selector.
    EXPECT_TRUE(matched("text, Text { c: 1 }", nodes, 5).empty());
}

TEST(Cascade, MediaConditions) {
    const auto nodes = tree({{"row", -1, {}}});
    const std::string_view sheet =
        "@media (max-width: 600px) { row { c: narrow } } @media (orientation: portrait) { row { c: portrait } }"
        "@media (orientation: landscape) { row { c: landscape } } @media (pointer: coarse) and (min-height: 100px) {"
        " row { c: touch } }";
    // Limits are inclusive, so a width of 600 meets max-width: 600px, and a square screen counts
    // as portrait. The next two cases show the same for min-height: 100 meets 100px and 99
    // doesn't.
    EXPECT_EQ(matched(sheet, nodes, 0, {600, 600, false}), (std::vector<std::string>{"narrow", "portrait"}));
    EXPECT_EQ(matched(sheet, nodes, 0, {601, 100, true}), (std::vector<std::string>{"landscape", "touch"}));
    EXPECT_EQ(matched(sheet, nodes, 0, {601, 99, true}), (std::vector<std::string>{"landscape"}));
}

TEST(Cascade, InlineStyleWinsAndFontSizeSettlesFirst) {
    const auto nodes = tree({{"column", -1, {}}, {"card", 0, {}}, {"text", 1, {}}});
    // The column's size of 0 is raised to 1, which then serves as both the card's em base and the
    // rem. The card's padding of 1em is written before its font size yet comes to 3, because the
    // font size is settled before other lengths are resolved.
    const auto styles = style_all(
        "#none, card { padding: 1em; font-size: 2em; font-size: 3em; } column { font-size: 0; } text { font-size: 2rem; "
        "color: red; }",
        nodes, {"", "", "color: blue"});
    EXPECT_EQ(styles[0].font_size, 1);
    EXPECT_EQ(styles[1].font_size, 3);  // 3em of 1, never 2em of 3em
    EXPECT_EQ(styles[1].padding[0], ui::components::Size::px(3));
    EXPECT_EQ(styles[2].font_size, 2);  // rem is the root's computed size
    EXPECT_EQ(styles[2].color, (ui::components::Color{0, 0, 255, 255}));
    // The root keeps 16 here, so 3em gives 48. The 50% and auto after it aren't taken as font
    // sizes, and they leave the earlier valid value in place.
    const auto sixteen = style_all("card { font-size: 2em; font-size: 3em; font-size: 50%; font-size: auto }", nodes);
    EXPECT_EQ(sixteen[1].font_size, 48);
}

TEST(Cascade, CustomProperties) {
    const auto nodes = tree({{"column", -1, {}}, {"row", 0, {}}});
    // Custom properties are resolved in the order they are declared. When --later is read,
    // --defined-after isn't set yet, so its fallback 9px is used, and the row inherits that
    // finished text. A reference with neither a value nor a fallback leaves the padding at 0.
    const auto styles = style_all(
        ":root { --gap: 3px; --later: var(--defined-after, 9px); --defined-after: 1px; }"
        "row { --gap: 5px; row-gap: var(--gap); column-gap: var(--missing, var(--also-missing, 7px));"
        " border-width: var(--later); padding: var(--nothing) }",
        nodes);
    EXPECT_EQ(*styles[0].vars.find("--later"), "9px");
    EXPECT_EQ(styles[1].row_gap, 5);
    EXPECT_EQ(styles[1].column_gap, 7);
    EXPECT_EQ(styles[1].border_width, 9);
    EXPECT_EQ(styles[1].padding[0], ui::components::Size::px(0));
    EXPECT_EQ(*styles[0].vars.find("--gap"), "3px");
}

TEST(Cascade, SelfReferenceExpandsEightTimes) {
    ui::components::VarMap vars;
    // Each pass replaces the reference with "x " and the same reference again, so only the limit
    // of eight passes ends it. What remains is eight times "x " and the reference as plain text.
    vars.set("--self", "x var(--self)");
    std::string expected;
    for (int i = 0; i < 8; ++i) expected += "x ";
    EXPECT_EQ(ui::components::css::substitute_vars("var(--self)", vars), expected + "var(--self)");
    // Defined in terms of itself with nothing inherited, the reference is empty.
    const auto styles = style_all(":root { --self: x var(--self); }", tree({{"column", -1, {}}}));
    EXPECT_EQ(*styles[0].vars.find("--self"), "x ");
}

TEST(Cascade, SubstitutionStopsAtUnclosedReferencesAndOverLongValues) {
    ui::components::VarMap vars;
    vars.set("--a", "1px");
    // An unclosed reference is left as written, while complete ones before it are still replaced.
    // Spaces around the name don't count, and the fallback is everything after the first comma, so
    // it may contain commas itself.
    EXPECT_EQ(ui::components::css::substitute_vars("var(--a) var(--a", vars), "1px var(--a");
    EXPECT_EQ(ui::components::css::substitute_vars("calc(var( --a , 2px ))", vars), "calc(1px)");
    EXPECT_EQ(ui::components::css::substitute_vars("var(--b, a, b)", vars), "a, b");
    // One copy of 40000 characters would fit; two make 80000 and pass the cap, which gives no
    // value at all rather than a shortened one.
    vars.set("--big", std::string(40000, 'x'));
    EXPECT_FALSE(ui::components::css::substitute_vars("var(--big)var(--big)", vars).has_value());
    // Doubling through custom properties is dropped once it passes the cap.
    std::string sheet = ":root { --v0: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx;";
    // Each property is twice as long as the one before: --v0 has 32 characters and --v11 has 32 *
    // 2048 = 65536, which is still kept. --v12 would have 131072 and is dropped. With no cap,
    // --v39 would need 2 to the power of 44 characters.
    for (int i = 1; i < 40; ++i) sheet += fmt::format(" --v{}: var(--v{})var(--v{});", i, i - 1, i - 1);
    sheet += "}";
    const auto styles = style_all(sheet, tree({{"column", -1, {}}}));
    EXPECT_EQ(styles[0].vars.find("--v11")->size(), 32u << 11);
    EXPECT_EQ(styles[0].vars.find("--v12"), nullptr);
}

TEST(Cascade, MemoisedMatchingAgreesWithBacktrackingOnDeepChains) {
    // 300 nested elements alternating classes "a" and "b", with an "x" at depth 150.
    std::vector<ComponentNode> nodes(300);
    // Even depths have class a and odd depths class b, so the node tested, 299, is a b, and the x
    // at 150 sits on an a. That is why ".b.x .b" can't match. There are 74 a nodes between the x
    // and node 299 and 75 above the x, enough for the 32 in the long chain on either side.
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].tag = "row";
        nodes[i].classes = {i % 2 ? "b" : "a"};
        if (i == 150) nodes[i].classes.push_back("x");
        if (i > 0) nodes[i].parent = i - 1;
    }
    std::string long_chain;
    for (int i = 0; i < 32; ++i) long_chain += ".a ";
    const struct {
        std::string selector;
        bool matches;
    } cases[] = {
        {long_chain + ".b", true},
        {".x " + long_chain + ".b", true},
        {long_chain + ".x .b", true},
        {".x > .b > .a .a .x .b", false},
        {".a > .b > .a > .b .x > .b .a .b", true},
        {".x .x .b", false},
        {".b.x .b", false},
    };
    // ".x > .b > .a .a .x .b" asks for a second x above the first, so it must fail however the
    // ancestors in between are chosen.
    for (const auto& c : cases)
        EXPECT_EQ(matched(c.selector + " { c: 1 }", nodes, 299).size(), c.matches ? 1u : 0u) << c.selector;
}

TEST(Cascade, BuiltInButtonRulesAndAScreensOwn) {
    auto nodes = tree({{"column", -1, {}}, {"button", 0, {}}});
    std::vector<engine::world::css::CssRule> rules;
    // clone_rules appends, so the built-in rules come first and the screen's win where specificity
    // is equal. That order decides the colour without hover: (1, 2, 3) from the screen.
    ui::components::css::clone_rules(ui::components::default_stylesheet(), rules);
    const engine::world::css::Stylesheet screen = ui::components::css::parse_stylesheet("button { background: #010203 }");
    ui::components::css::clone_rules(screen.rules, rules);
    const auto background = [&](bool hovered) {
        nodes[1].hovered = hovered;
        ComputedStyle root = ui::components::initial_style();
        ui::components::compute_style(root, ui::components::matching_declarations(rules, nodes, 0, kDesktop), 16);
        ComputedStyle s = ui::components::inherited_style(root);
        ui::components::compute_style(s, ui::components::matching_declarations(rules, nodes, 1, kDesktop), root.font_size);
        return s.background;
    };
    EXPECT_EQ(background(false), (ui::components::Color{1, 2, 3, 255}));
    // The built-in hover colour holds although the screen's rule comes later, since specificity is
    // compared before source order. A screen that wants its own hover colour needs a hover rule
    // too.
    EXPECT_EQ(background(true), *ui::components::css::parse_color("#3a404b"));
}

}  // namespace

// The per-frame rule index answers exactly what testing every rule answers, in the same order,
// for ids, repeated classes, tags, universal and pseudo-class subjects and media rules.
TEST(Cascade, TheRuleIndexMatchesTestingEveryRule) {
    // The button with id "go" has the class primary twice and fits "#go, .primary" by id and by
    // class, yet the rule must be answered once. At a width of 1280 the max-width rule is off and
    // the min-width rule is on.
    std::vector<ComponentNode> nodes = tree({{"screen", -1, {}},
                                             {"column", 0, {"a", "b"}},
                                             {"button", 1, {"primary", "a", "primary"}},
                                             {"text", 1, {}},
                                             {"row", 0, {"b"}},
                                             {"button", 4, {"b"}}});
    nodes[2].id = "go";
    nodes[5].hovered = true;
    const auto first = ui::components::css::parse_stylesheet("button { color: red; } .a { gap: 1px; } :root { --x: 1; }").rules;
    const auto then = ui::components::css::parse_stylesheet(
                          "#go, .primary { padding: 2px; } * { opacity: 0.5; } column > .a { margin: 1px; }"
                          ":hover { color: blue; } .b.a, row button { gap: 3px; } #nothing { gap: 9px; }"
                          "@media (max-width: 600px) { .b { gap: 7px; } } @media (min-width: 600px) { .b { gap: 8px; } }"
                          "button.primary:first-child { border-width: 1px; }")
                          .rules;
    const ui::components::RuleIndex index(first, then, kDesktop);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto plain = ui::components::matching_declarations(first, then, nodes, i, kDesktop);
        // The lists hold pointers, so equality means the very same declarations in the same order,
        // not just equal texts.
        EXPECT_EQ(index.matching(nodes, i), plain) << "node " << i;
        // The "*" rule reaches every node, so no comparison passes just because both sides are
        // empty.
        EXPECT_FALSE(plain.empty());
    }
}

namespace {

struct Step {
    const char* what;
    std::vector<ComponentNode> nodes;
    std::string sheet;
    MediaContext media = kDesktop;
    std::array<float, 4> insets{};
};

// One cache over frames that change one thing each, beside a fresh cache every frame.
std::vector<std::vector<ComputedStyle>> kept_and_fresh(const std::vector<Step>& steps) {
    // This cache lives through all steps, while the frames and the parsed rules are made anew in
    // each one. Anything carried over can therefore only come from the cache, and it has to
    // recognise a sheet by its content, not by its address.
    ui::components::StyleCache kept;
    std::vector<std::vector<ComputedStyle>> kept_styles;
    for (const Step& step : steps) {
        const auto sheet = ui::components::css::parse_stylesheet(step.sheet).rules;
        ui::components::ScreenFrame frame, fresh_frame;
        frame.nodes = fresh_frame.nodes = step.nodes;
        kept.style_frame(frame, sheet, step.media, step.insets);
        ui::components::StyleCache().style_frame(fresh_frame, sheet, step.media, step.insets);
        EXPECT_EQ(frame.styles, fresh_frame.styles) << step.what;
        kept_styles.push_back(frame.styles);
    }
    return kept_styles;
}

}  // namespace

// Styles kept from the frames before are the styles computed anew, whatever a frame changes
// that a selector, a value or an inherited property can see: each step below does change a
// style, so a key that missed it would hand on the previous frame's.
TEST(StyleCache, KeptStylesAreTheStylesComputedAnew) {
    const std::string sheet =
        ".a button { padding: 3px } .a > row > button { margin: 2px } button:hover { gap: 4px }"
        " text:last-child { opacity: 0.5 } .b { font-size: 2em } button { border-width: var(--safe-top) }"
        " @media (max-width: 600px) { button { color: red } } #go { row-gap: 9px }";
    const auto base = tree({{"screen", -1, {}},
                            {"column", 0, {"a"}},
                            {"row", 1, {}},
                            {"button", 2, {}},
                            {"button", 2, {}},
                            {"text", 1, {}}});
    std::vector<Step> steps{{"first", base, sheet}, {"unchanged", base, sheet}};
    // Each step starts from a copy of the one before, so edits add up: the button hovered in
    // "hover moved" is still hovered in the steps after it.
    const auto change = [&](const char* what, auto edit) {
        Step step = steps.back();
        step.what = what;
        edit(step);
        steps.push_back(std::move(step));
    };
    change("hover", [](Step& s) { s.nodes[3].hovered = true; });
    change("hover moved", [](Step& s) { s.nodes[3].hovered = false, s.nodes[4].hovered = true; });
    // The column loses class a, which takes padding and margin from the buttons below it, and
    // gains a font size of 2em. The buttons themselves are untouched, so a key made from a node
    // alone would miss this.
    change("ancestor class", [](Step& s) { s.nodes[1].classes = {"b"}; });
    change("inherited size", [](Step& s) { s.nodes[0].classes = {"b"}; });
    change("id", [](Step& s) { s.nodes[4].id = "go"; });
    change("inline style", [](Step& s) { s.nodes[3].inline_style = ui::components::css::parse_declarations("padding: 7px"); });
    // The text has index 1 of 2. A count of 3 means it is no longer last, so it loses the opacity
    // of 0.5; no third node is needed.
    change("last child", [](Step& s) { s.nodes[5].sibling_count = 3; });
    change("sheet", [](Step& s) { s.sheet += " row { padding: 1px }"; });
    change("media", [](Step& s) { s.media = {500, 700, false}; });
    // The first inset reaches the buttons through var(--safe-top), which sets their border width.
    change("insets", [](Step& s) { s.insets = {12, 0, 0, 0}; });
    const auto kept = kept_and_fresh(steps);
    // Starts at 2 because step 1 repeats step 0 and must be equal, which the last line checks. An
    // edit that changed no style would prove nothing about the cache, so it fails here.
    for (size_t i = 2; i < steps.size(); ++i) EXPECT_NE(kept[i], kept[i - 1]) << steps[i].what;
    EXPECT_EQ(kept[1], kept[0]);
}

// A style no frame asks for any more is dropped after two frames, so a screen whose elements
// change every frame keeps a bounded number.
TEST(StyleCache, StylesNoFrameAsksForAreDropped) {
    ui::components::StyleCache cache;
    ui::components::ScreenFrame frame;
    frame.nodes = tree({{"column", -1, {}}, {"row", 0, {}}, {"text", 1, {}}});
    std::size_t kept = 0;
    for (int i = 0; i < 50; ++i) {
        // A new id makes the row a different element in every frame, and the text below it has a
        // changed ancestor, even though the empty rule list gives both the same style as before.
        frame.nodes[1].id = fmt::format("n{}", i);
        cache.style_frame(frame, {}, kDesktop, {});
        // By frame 10 the first entries are long past the two frames they are kept for, so the
        // size has settled and must be the same after 50.
        if (i == 10) kept = cache.size();
    }
    EXPECT_EQ(cache.size(), kept);
    EXPECT_LE(kept, 5u);  // the root, and this frame's and the last frame's row and text
}
