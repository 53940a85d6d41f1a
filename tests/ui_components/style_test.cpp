/*
 * Checks how CSS text turns into style fields and which of those fields a child takes from its
 * parent. Some checks call the parsers directly with text and compare the returned value, with an
 * empty optional standing for rejected input. The others build a whole style through the applied
 * helper, which feeds declarations one after another into a fresh initial style, and then read its
 * fields. Each test builds its own styles, so the tests share no state, but the order of
 * declarations inside one list matters.
 */
#include "ui/components/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using ui::components::Align;
using ui::components::Color;
using ui::components::ComputedStyle;
using ui::components::Size;

// Declarations run in list order on one style, so a later entry can override, or fail to override,
// an earlier one. Several tests repeat a property with a bad second value to see whether the first
// survives.
ComputedStyle applied(std::initializer_list<std::pair<const char*, const char*>> declarations, float rem = 16) {
    ComputedStyle s = ui::components::initial_style();
    for (const auto& [name, value] : declarations) ui::components::css::apply_declaration(s, name, value, rem);
    return s;
}

// Expected colours are premultiplied: #f008 has alpha 0x88, so its full red is stored as 0x88 too.
// Fractions are cut off, as alpha 0.5 gives 127.5 and is kept as 127. Finite channels outside the
// range are clamped, even 1e30, while nan and inf reject the whole colour. A percent sign on a
// channel does not scale it, so 50% is 50.
TEST(StyleValues, Colours) {
    const struct {
        const char* text;
        std::optional<Color> color;
    } cases[] = {
        {"#abc", Color{0xaa, 0xbb, 0xcc, 255}},
        {" #AABBCC ", Color{0xaa, 0xbb, 0xcc, 255}},
        {"#f008", Color{0x88, 0, 0, 0x88}},
        {"#ff000080", Color{0x80, 0, 0, 0x80}},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"#ggg", std::nullopt},
        {"#", std::nullopt},
        {"rgba(255, 0, 0, 0.5)", Color{127, 0, 0, 127}},
        {"rgb(300, -5, 20)", Color{255, 0, 20, 255}},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1 2 3 / 1)", Color{1, 2, 3, 255}},
        {"rgb(50%, 0, 0)", Color{50, 0, 0, 255}},
        {"rgba(1, 2, 3, 0)", Color{0, 0, 0, 0}},
        {"rgb(1e30, 1e30, -1e30, 1e30)", Color{255, 255, 0, 255}},
        {"rgb(nan, 0, 0)", std::nullopt},
        {"rgb(inf, 0, 0)", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"rgb(1, 2, 3, 4, 5)", std::nullopt},
        {"RED", Color{255, 0, 0, 255}},
        {"grey", Color{128, 128, 128, 255}},
        {"none", Color{0, 0, 0, 0}},
        {"purple", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::components::css::parse_color(c.text), c.color) << c.text;
    // 128 * 128 / 255 is about 64.25, which becomes 64. With alpha 0 the channels vanish as well.
    EXPECT_EQ(ui::components::css::premultiply(255, 128, 0, 128), (Color{128, 64, 0, 128}));
    EXPECT_EQ(ui::components::css::premultiply(9, 9, 9, 0), (Color{}));
}

TEST(StyleValues, SizesAndLengths) {
    EXPECT_EQ(ui::components::css::parse_size(" 50% ", 16, 16), Size::percent(50));
    EXPECT_EQ(ui::components::css::parse_size("AUTO", 16, 16), Size::automatic());
    EXPECT_EQ(ui::components::css::parse_size("none", 16, 16), Size::automatic());
    // The second argument is the em size and the third the rem size, so 2em is 2 * 10 and 2rem is
    // 2 * 18.
    EXPECT_EQ(ui::components::css::parse_size("2em", 10, 18), Size::px(20));
    EXPECT_EQ(ui::components::css::parse_size("2rem", 10, 18), Size::px(36));
    EXPECT_EQ(ui::components::css::parse_size("+3PX", 10, 18), Size::px(3));
    EXPECT_EQ(ui::components::css::parse_size("7", 10, 18), Size::px(7));
    // 1e39 is already beyond the largest float, about 3.4e38. 3e38 still fits and only fails once
    // it is multiplied by the em size of 10.
    EXPECT_EQ(ui::components::css::parse_size("1e39px", 10, 18), std::nullopt);
    EXPECT_EQ(ui::components::css::parse_size("3e38em", 10, 18), std::nullopt);  // overflows to infinity
    for (const char* bad : {"px", "abc", "0x10", "nan", "inf", "1 px x", "%", "5pt"})
        EXPECT_EQ(ui::components::css::parse_size(bad, 16, 16), std::nullopt) << bad;
    // A percentage yields a length of 0 here rather than a failure, while auto does fail. The gap
    // checks below depend on that difference.
    EXPECT_EQ(ui::components::css::parse_length_only("50%", 16, 16), 0.0f);
    EXPECT_EQ(ui::components::css::parse_length_only("auto", 16, 16), std::nullopt);
    // Sides run top, right, bottom, left. With three values the left side copies the right one,
    // hence the second 2px.
    EXPECT_EQ(ui::components::css::expand_sides({Size::px(1), Size::px(2), Size::px(3)}),
              (ui::components::Sides{Size::px(1), Size::px(2), Size::px(3), Size::px(2)}));
    EXPECT_EQ(ui::components::css::expand_sides({}), std::nullopt);
}

TEST(StyleValues, BoxProperties) {
    // A word that is no size is dropped from the list.
    ComputedStyle s = applied({{"padding", "4px word 8px"}});
    EXPECT_EQ(s.padding, (ui::components::Sides{Size::px(4), Size::px(8), Size::px(4), Size::px(8)}));
    // Five values are too many, so the second margin is ignored and the first stays.
    s = applied({{"margin", "1px 2px"}, {"margin", "1px 2px 3px 4px 5px"}});
    EXPECT_EQ(s.margin, (ui::components::Sides{Size::px(1), Size::px(2), Size::px(1), Size::px(2)}));
    s = applied({{"width", "50%"}, {"row-gap", "50%"}, {"height", "bogus"}});
    EXPECT_EQ(s.width, Size::percent(50));
    EXPECT_EQ(s.height, Size::automatic());
    EXPECT_EQ(s.row_gap, 0);
    // The longhand ignores auto and keeps the 3px, whereas the gap shorthand below resets both
    // gaps to 0 for the same word.
    s = applied({{"gap", "3px 4px"}, {"row-gap", "auto"}});
    EXPECT_EQ(s.row_gap, 3);
    EXPECT_EQ(s.column_gap, 4);
    s = applied({{"gap", "3px"}, {"gap", "auto"}});
    EXPECT_EQ(s.row_gap, 0);
    EXPECT_EQ(s.column_gap, 0);
    // Property names are case-sensitive, so Width has no effect, although keyword values such as
    // FIXED are matched in any case. The later top replaces just the first side of inset.
    s = applied({{"padding-left", "auto"}, {"inset", "1px 2px"}, {"top", "5%"}, {"font-size", "99px"}, {"Width", "9px"}});
    EXPECT_EQ(s.padding[3], Size::automatic());
    EXPECT_EQ(s.inset, (ui::components::Sides{Size::percent(5), Size::px(2), Size::px(1), Size::px(2)}));
    EXPECT_EQ(s.font_size, 16);  // the cascade's business
    EXPECT_EQ(s.width, Size::automatic());
}

TEST(StyleValues, LineHeightFlexAndKeywords) {
    // Line height is stored as a multiple of the font size: 24px over the initial 16 is 1.5.
    ComputedStyle s = applied({{"line-height", "24px"}});
    EXPECT_FLOAT_EQ(s.line_height, 1.5f);
    EXPECT_EQ(applied({{"line-height", "150%"}}).line_height, 0);
    EXPECT_EQ(applied({{"line-height", "2"}}).line_height, 2);

    s = applied({{"flex", "1"}});
    EXPECT_EQ(std::make_tuple(s.flex_grow, s.flex_shrink, s.flex_basis), std::make_tuple(1.0f, 1.0f, Size::px(0)));
    // Two numbers set grow and shrink but leave the earlier basis of 7px, while a single number,
    // as above, sets the basis to 0px.
    s = applied({{"flex-basis", "7px"}, {"flex", "2 3"}});
    EXPECT_EQ(std::make_tuple(s.flex_grow, s.flex_shrink, s.flex_basis), std::make_tuple(2.0f, 3.0f, Size::px(7)));
    s = applied({{"flex", "x y z"}});
    EXPECT_EQ(std::make_tuple(s.flex_grow, s.flex_shrink, s.flex_basis), std::make_tuple(0.0f, 1.0f, Size::automatic()));
    s = applied({{"flex", "none"}});
    EXPECT_EQ(std::make_tuple(s.flex_grow, s.flex_shrink), std::make_tuple(0.0f, 0.0f));
    // Neither a lone unknown word nor four parts change the earlier grow factor.
    s = applied({{"flex-grow", "4"}, {"flex", "word"}, {"flex", "1 2 3 4"}});
    EXPECT_EQ(s.flex_grow, 4);

    // The reverse direction is treated as a plain column, and wrap-reverse does not turn wrapping
    // on.
    s = applied({{"flex-direction", "column-reverse"}, {"flex-wrap", "wrap-reverse"}});
    EXPECT_FALSE(s.row);
    EXPECT_FALSE(s.wrap);
    s = applied({{"flex-flow", "row-reverse wrap"}, {"justify-content", "space-evenly"}, {"justify-content", "bogus"}});
    EXPECT_TRUE(s.row);
    EXPECT_TRUE(s.wrap);
    EXPECT_EQ(s.justify_content, ui::components::Justify::SpaceEvenly);

    // For align-items auto is ignored and center stays, but for align-self it clears the earlier
    // value.
    s = applied({{"align-items", "center"}, {"align-items", "auto"}, {"align-self", "end"}, {"align-self", "auto"}});
    EXPECT_EQ(s.align_items, Align::Center);
    EXPECT_EQ(s.align_self, std::nullopt);
    // Scrolling follows the vertical axis: overflow-x clips without scrolling, while overflow-y
    // set to auto does both.
    s = applied({{"overflow", "hidden"}, {"overflow-x", "scroll"}});
    EXPECT_TRUE(s.clip);
    EXPECT_FALSE(s.scroll);
    s = applied({{"overflow-y", "auto"}, {"position", "FIXED"}, {"display", "none"}, {"visibility", "hidden"},
                 {"pointer-events", "none"}, {"font-family", "JetBrains Mono"}, {"text-align", "end"},
                 {"object-fit", "cover"}});
    EXPECT_TRUE(s.clip && s.scroll && s.absolute && s.mono && s.cover);
    EXPECT_FALSE(s.display || s.visible || s.pointer_events);
    EXPECT_EQ(s.text_align, ui::components::TextAlign::Right);

    EXPECT_EQ(applied({{"opacity", "7"}}).opacity, 1);
    EXPECT_EQ(applied({{"opacity", "-1"}}).opacity, 0);
    EXPECT_EQ(applied({{"opacity", "nan"}}).opacity, 1);
    EXPECT_FLOAT_EQ(*applied({{"aspect-ratio", "16 / 9"}}).aspect_ratio, 16.0f / 9);
    // Unlike a bad justify-content, a bad ratio clears the earlier value.
    EXPECT_EQ(applied({{"aspect-ratio", "2"}, {"aspect-ratio", "x"}}).aspect_ratio, std::nullopt);
    EXPECT_EQ(applied({{"aspect-ratio", "1/0"}}).aspect_ratio, std::nullopt);
}

TEST(StyleValues, BordersAndBackgrounds) {
    const Color red{255, 0, 0, 255}, white{255, 255, 255, 255}, blue{0, 0, 255, 255};
    // A colour alone implies a width of 1, and a missing colour falls back to the text colour,
    // which starts out white.
    ComputedStyle s = applied({{"border", "red"}});
    EXPECT_EQ(std::make_pair(s.border_width, s.border_color), std::make_pair(1.0f, red));
    s = applied({{"border", "none"}});
    EXPECT_EQ(std::make_pair(s.border_width, s.border_color), std::make_pair(0.0f, white));
    s = applied({{"border", "2px solid"}});
    EXPECT_EQ(std::make_pair(s.border_width, s.border_color), std::make_pair(2.0f, white));
    // The spaces inside rgb() must not split the colour into separate parts.
    s = applied({{"outline", "3px solid rgb(0, 0, 255)"}});
    EXPECT_EQ(std::make_pair(s.outline_width, s.outline_color), std::make_pair(3.0f, blue));
    // The border takes the text colour that holds when it is applied.
    s = applied({{"border", "1px"}, {"color", "red"}});
    EXPECT_EQ(s.border_color, white);
    s = applied({{"color", "red"}, {"border", "1px"}});
    EXPECT_EQ(s.border_color, red);
    EXPECT_EQ(ui::components::css::parse_border("50% 4px 10%", 16, 16).width, 0);

    s = applied({{"background", "url(a.png) #0000ff"}});
    EXPECT_EQ(s.background, blue);
    // The background shorthand picks out a colour among its parts. When it finds none, the earlier
    // background stays.
    s = applied({{"background-color", "rgb(255, 0, 0)"}, {"background", "url(x) nothing"}});
    EXPECT_EQ(s.background, red);
}

// The parent gets non-initial values for inherited and non-inherited fields alike, so a field
// copied by mistake, or one left out, shows up in the child.
TEST(StyleValues, InheritedStyleCopiesOnlyTheInheritedFields) {
    ComputedStyle parent = applied({{"color", "red"}, {"line-height", "2"}, {"text-align", "center"},
                                    {"visibility", "hidden"}, {"font-family", "mono"}, {"pointer-events", "none"},
                                    {"background", "blue"}, {"margin", "4px"}, {"opacity", "0.5"}});
    // Set directly, because applying a font-size declaration leaves the field unchanged.
    parent.font_size = 20;
    parent.vars.set("--a", "1px");
    const ComputedStyle child = ui::components::inherited_style(parent);
    EXPECT_EQ(child.color, (Color{255, 0, 0, 255}));
    EXPECT_EQ(child.font_size, 20);
    EXPECT_EQ(child.line_height, 2);
    EXPECT_EQ(child.text_align, ui::components::TextAlign::Center);
    EXPECT_FALSE(child.visible || child.pointer_events);
    EXPECT_TRUE(child.mono);
    ASSERT_NE(child.vars.find("--a"), nullptr);
    EXPECT_EQ(child.background, Color{});
    EXPECT_EQ(child.margin[0], Size::px(0));
    EXPECT_EQ(child.opacity, 1);
}

}  // namespace
