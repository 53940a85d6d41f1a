/*
 * Checks the parser that turns style text into rules, selectors, declarations and media queries,
 * together with deep copying and the byte count of the result. Most tests parse a short text and
 * compare the structures field by field. Bad input leads to an error text or a dropped piece, and
 * parsing goes on with what follows. Several tests use huge or deeply nested input to check the
 * limits on errors and on media nesting.
 */
#include "ui/components/css.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using engine::world::css::MediaFeature;
using engine::world::css::PseudoClass;
using Errors = std::vector<std::string>;

TEST(Css, ErrorTextsAndWhatParsingDoesAfterThem) {
    // One unreadable selector costs only itself: "row, [x], , .ok" keeps a rule with two selectors
    // and reports two problems, the second with an empty name. A rule is dropped when none of its
    // selectors can be read, as in "a+b, b~c". A comment that never closes swallows the rest of
    // the text without an error.
    const struct {
        const char* text;
        Errors errors;
        size_t rules;
    } cases[] = {
        {"@import url(x.css);\nrow { gap: 1px }", {"@import url(x.css) isn't supported"}, 1},
        {"@font-face { src: x }\nrow {}", {"@font-face isn't supported"}, 1},
        {"row {} column", {"expected { after column"}, 1},
        {"row {} card { gap: 1px; column { }", {"missing } after card"}, 1},
        {"row, [x], , .ok {}", {"can't read the selector [x]", "can't read the selector "}, 1},
        {"a+b, b~c {}", {"can't read the selector a+b", "can't read the selector b~c"}, 0},
        {"> row {} :nope {} #{} .a:hover::focus {}",
         {"can't read the selector > row", "can't read the selector :nope", "can't read the selector #"}, 1},
        {"row { gap: 1px } /* never closed row {", {}, 1},
        {"@a; @b x;row {} @c", {"@a isn't supported", "@b x isn't supported", "expected { after @c"}, 1},
        {"@media (min-width: 1px) { row {} } @a;", {"@a isn't supported"}, 1},
    };
    for (const auto& c : cases) {
        const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(c.text);
        EXPECT_EQ(sheet.errors, c.errors) << c.text;
        EXPECT_EQ(sheet.rules.size(), c.rules) << c.text;
    }
}

// A sheet keeps the texts of its first 50 problems, in order, and only counts the rest, at any
// depth of @media blocks; the rules among them are still read.
TEST(Css, ProblemsPastTheFirstFiftyAreCountedNotKept) {
    const auto repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    // One million problems leave 1,000,000 - 50 = 999,950 that are only counted. The cases with 49
    // repeats test the edge: "@b" is the fiftieth and still listed, then "@c" and the unfinished
    // "@d" make 2 more.
    const std::string million = repeat("@a;", 1'000'000);
    const struct {
        std::string text;
        std::string last_listed;
        size_t more;
        size_t rules;
    } cases[] = {
        {million, "@a isn't supported", 999'950, 0},
        {"row {}" + million + "column {}", "@a isn't supported", 999'950, 2},
        {"@media screen { @media (min-width: 1px) {" + million + "row {} } }", "@a isn't supported", 999'950, 1},
        {repeat("@a;", 49) + "@b; @c; row {} @d", "@b isn't supported", 2, 1},
        {repeat("@a;", 49) + "@b;", "@b isn't supported", 0, 0},
    };
    for (const auto& c : cases) {
        const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(c.text);
        // Failure messages show only the first 40 characters, as some of these texts are about
        // three million long.
        const std::string_view start = std::string_view(c.text).substr(0, 40);
        // Must stop the test on failure, because front and back below need a list that isn't
        // empty.
        ASSERT_EQ(sheet.errors.size(), engine::world::css::kMaxListedErrors) << start;
        EXPECT_EQ(sheet.errors.front(), "@a isn't supported") << start;
        EXPECT_EQ(sheet.errors.back(), c.last_listed) << start;
        EXPECT_EQ(sheet.more_errors, c.more) << start;
        EXPECT_EQ(sheet.rules.size(), c.rules) << start;
    }
}

TEST(Css, SelectorsReadIntoCompounds) {
    // Tags and pseudo-classes are lower-cased, while ids and classes keep their case. Compounds
    // are stored from left to right, and the child flag sits on the left one of a pair: it is set
    // on the first because ">" follows it, and not on "*.c", which is followed by a space. "*"
    // gives a compound without a tag.
    const auto selector = ui::components::css::parse_selector("Row#Main.a.B:HOVER>*.c  ::focus-within   > text");
    ASSERT_TRUE(selector);
    ASSERT_EQ(selector->compounds.size(), 4u);
    const engine::world::css::CompoundSelector& first = selector->compounds[0];
    EXPECT_EQ(first.tag, "row");
    EXPECT_EQ(first.id, "Main");
    EXPECT_EQ(first.classes, (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(first.pseudos, (std::vector<engine::world::css::PseudoClass>{PseudoClass::Hover}));
    EXPECT_TRUE(first.child);
    EXPECT_FALSE(selector->compounds[1].tag.has_value());
    EXPECT_FALSE(selector->compounds[1].child);
    EXPECT_EQ(selector->compounds[2].pseudos, (std::vector<engine::world::css::PseudoClass>{PseudoClass::Focus}));
    EXPECT_TRUE(selector->compounds[2].child);
    EXPECT_EQ(selector->compounds[3].tag, "text");
    // ">" with or without spaces, several in a row, or trailing
    const auto a = ui::components::css::parse_selector("a>b"), b = ui::components::css::parse_selector("a > > b >");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->compounds[0].child && b->compounds[0].child);
    EXPECT_EQ(b->compounds.size(), 2u);
}

TEST(Css, DeclarationsDropImportanceAndLowerCaseNonCustomNames) {
    // Ten pieces between semicolons aside from the empty one give six declarations: those with no
    // colon, no name or no value are dropped. The first colon splits, so "a:b:c" has the value
    // "b:c". Importance is removed even when repeated, but only in lower case; "!IMPORTANT" stays
    // in the value. Custom names keep their case, so --Accent and --accent are two properties.
    const auto d = ui::components::css::parse_declarations(
        " COLOR : Red !important ; --Accent: #ABC; --accent: #def;; width:1px!important !important;"
        " gap: 1px !IMPORTANT; nothing; : x; y: ; a:b:c");
    ASSERT_EQ(d.size(), 6u);
    EXPECT_EQ(d[0].name, "color");
    EXPECT_EQ(d[0].value, "Red");
    EXPECT_EQ(d[1].name, "--Accent");
    EXPECT_EQ(d[2].name, "--accent");
    EXPECT_EQ(d[3].value, "1px");
    EXPECT_EQ(d[4].value, "1px !IMPORTANT");
    EXPECT_EQ(d[5].name, "a");
    EXPECT_EQ(d[5].value, "b:c");
}

TEST(Css, MediaQueries) {
    using Kinds = std::vector<engine::world::css::MediaFeature>;
    const auto kinds = [](std::string_view text) {
        Kinds out;
        for (const engine::world::css::MediaCondition& c : ui::components::css::parse_media_query(text).conditions) out.push_back(c.kind);
        return out;
    };
    EXPECT_EQ(kinds("only screen and (min-width: 600px)"), Kinds{MediaFeature::MinWidth});
    EXPECT_EQ(ui::components::css::parse_media_query("screen and (min-width: 600px)").conditions[0].value, 600);
    // A query without conditions always holds, so "screen", "all" and an empty text apply
    // everywhere.
    EXPECT_EQ(kinds("screen"), Kinds{});
    EXPECT_EQ(kinds("all"), Kinds{});
    EXPECT_EQ(kinds(""), Kinds{});
    // What can't be met or read becomes the condition Never instead of being skipped. Skipping it
    // would leave an empty query and switch the rules on everywhere.
    EXPECT_EQ(kinds("print"), Kinds{MediaFeature::Never});
    EXPECT_EQ(kinds("(min-width: 40em)"), Kinds{MediaFeature::Never});
    EXPECT_EQ(kinds("(orientation: PORTRAIT) and (any-pointer: coarse) and (pointer:fine)"),
              (Kinds{MediaFeature::Portrait, MediaFeature::PointerCoarse, MediaFeature::PointerFine}));
    EXPECT_EQ(kinds("(max-height: 10) and (hover: hover)"), (Kinds{MediaFeature::MaxHeight, MediaFeature::Never}));
}

TEST(Css, NestedMediaBlocksCombineEveryEnclosingQueryWithEveryInnerOne) {
    // A rule applies when one of its queries holds, and a query holds when all its conditions do.
    // Nesting therefore needs each outer query paired with each inner one: 2 * 2 = 4 here, in the
    // order of the outer list first, with the outer condition ahead of the inner.
    const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(
        "@media (pointer: coarse), (max-width: 10px) { @media (min-width: 600px), print { row { gap: 1px } } }"
        "@media (min-width: 1px), { column {} }");
    ASSERT_TRUE(sheet.errors.empty());
    ASSERT_EQ(sheet.rules.size(), 2u);
    const auto& media = sheet.rules[0].media;
    ASSERT_EQ(media.size(), 4u);
    const auto pair = [](const engine::world::css::MediaQuery& q) {
        return std::vector<engine::world::css::MediaFeature>{q.conditions.at(0).kind, q.conditions.at(1).kind};
    };
    EXPECT_EQ(pair(media[0]), (std::vector{MediaFeature::PointerCoarse, MediaFeature::MinWidth}));
    EXPECT_EQ(pair(media[1]), (std::vector{MediaFeature::PointerCoarse, MediaFeature::Never}));
    EXPECT_EQ(pair(media[2]), (std::vector{MediaFeature::MaxWidth, MediaFeature::MinWidth}));
    EXPECT_EQ(pair(media[3]), (std::vector{MediaFeature::MaxWidth, MediaFeature::Never}));
    // The trailing comma adds an empty query, which always holds.
    ASSERT_EQ(sheet.rules[1].media.size(), 2u);
    EXPECT_TRUE(sheet.rules[1].media[1].conditions.empty());
}

TEST(Css, DeepOrMultiplyingMediaNestingStopsWithAnError) {
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "@media screen {";
    deep += "row {}";
    for (int i = 0; i < 5000; ++i) deep += "}";
    deep += " column {}";
    const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(deep);
    // One error is reported for the whole block, not one for each level. The block must be skipped
    // up to its matching brace, or the closing braces left over would get in the way of "column
    // {}".
    EXPECT_EQ(sheet.errors, Errors{"@media screen nests too deeply"});
    ASSERT_EQ(sheet.rules.size(), 1u);  // the rule after the block is still read
    std::string wide;
    // Each level doubles the number of combined queries, so 40 levels would ask for 2 to the power
    // of 40, about a million million, for a single rule.
    for (int i = 0; i < 40; ++i) wide += "@media (min-width: 1px), (max-width: 2px) {";
    wide += "row {}";
    for (int i = 0; i < 40; ++i) wide += "}";
    const engine::world::css::Stylesheet multiplied = ui::components::css::parse_stylesheet(wide);
    EXPECT_EQ(multiplied.errors, Errors{"@media (min-width: 1px), (max-width: 2px) nests too deeply"});
    EXPECT_TRUE(multiplied.rules.empty());
}

TEST(Css, CloneRulesCopiesDeeply) {
    const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet("@media (min-width: 5px) { row.a > b { gap: 1px } }");
    std::vector<engine::world::css::CssRule> copy;
    ui::components::css::clone_rules(sheet.rules, copy);
    // Copying twice into the same vector shows that clone_rules appends and doesn't replace.
    ui::components::css::clone_rules(sheet.rules, copy);
    ASSERT_EQ(copy.size(), 2u);
    // A class name lies three vectors deep, so a copy that shared any of them would change the
    // parsed sheet too.
    copy[0].selectors[0].compounds[0].classes[0] = "changed";
    EXPECT_EQ(sheet.rules[0].selectors[0].compounds[0].classes[0], "a");
    EXPECT_EQ(copy[1].declarations[0].value, "1px");
    EXPECT_EQ(copy[1].media[0].conditions[0].value, 5);
}

// What a sheet's rules hold, which counts in the budget of the mod whose screen holds them: each
// rule's, selector's, compound's, declaration's and media query's record, the compounds' tag, id
// and class texts (a class with its record) and pseudo-classes, the declarations' names and
// values and the queries' conditions; what fails to parse holds nothing.
TEST(Css, HeldBytesAreTheRulesRecordsTextsAndConditions) {
    // The plain numbers in the cases are text lengths: "row { gap: 1px }" adds 3 for the tag, 3
    // for the name and 3 for the value. Lengths are counted on top of the records even for texts
    // short enough to be stored inside a string object. Signs such as "#" and "." aren't part of
    // the text, and "--X: 1 !important" counts 3 + 1, as the importance is gone.
    constexpr size_t rule = sizeof(engine::world::css::CssRule), selector = sizeof(engine::world::css::Selector),
                     compound = sizeof(engine::world::css::CompoundSelector), declaration = sizeof(engine::world::css::Declaration),
                     query = sizeof(engine::world::css::MediaQuery), condition = sizeof(engine::world::css::MediaCondition),
                     text = sizeof(std::string), pseudo = sizeof(engine::world::css::PseudoClass);
    const struct {
        const char* text;
        size_t bytes;
    } cases[] = {
        {"", 0},
        {"[x] {} @import url(a.css);", 0},
        {"* {}", rule + selector + compound},
        {"row { gap: 1px }", rule + selector + compound + 3 + declaration + 3 + 3},
        {"ROW {} column {}", 2 * (rule + selector + compound) + 3 + 6},
        {"a, b, [x] {}", rule + 2 * (selector + compound + 1)},
        {"#main.a.bb:hover:focus > text { color: red; --X: 1 !important }",
         rule + selector + 2 * compound + 4 + (text + 1) + (text + 2) + 2 * pseudo + 4 + (declaration + 5 + 3) +
             (declaration + 3 + 1)},
        {"@media (min-width: 1px) and (pointer: coarse), print { row {} }",
         rule + selector + compound + 3 + 2 * query + 3 * condition},
        {"/* a comment */ row /* inside */ {}", rule + selector + compound + 3},
    };
    // In the media case "print" counts as a condition too, since it is stored as Never: two
    // conditions in the first query and one in the second make three.
    for (const auto& c : cases) {
        const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(c.text);
        EXPECT_EQ(ui::components::css::held_bytes(sheet.rules), c.bytes) << c.text;
    }
}

TEST(Css, AnyBytesGiveRulesOrErrors) {
    // The length is given for the first input because a zero byte lies inside it, and a plain
    // literal would end there. Others stop in the middle of a UTF-8 sequence, have unbalanced
    // braces or use "nan" as a length. The test asks only that parsing returns.
    const std::string inputs[] = {std::string("\xff{\x00}", 4), "@media (min-width: nan) { a { b: c } }", "}}}{{{",
                                  "\xe0\x89{", "@media", "a{b:c}\xc3"};
    for (const std::string& input : inputs) (void)ui::components::css::parse_stylesheet(input);
}

}  // namespace
