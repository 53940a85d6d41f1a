// Formatter goldens: layout only, idempotent, and the refusal path.
#include <gtest/gtest.h>

#include "base/files.h"
#include "rune/formatter.h"

namespace rune::testing {
namespace {

std::string fixture(const char* name) {
    return base::read_file(std::filesystem::path(MORVIC_TEST_FIXTURES) / "rune_embed" / "fmt" / name).value_or("");
}

TEST(RuneFormatter, GoldenAndIdempotent) {
    std::string messy = fixture("messy.rn");
    ASSERT_FALSE(messy.empty());
    auto once = format_layout_only(messy);
    ASSERT_TRUE(once) << once.error();
    EXPECT_EQ(*once, fixture("messy.expected.rn"));
    EXPECT_TRUE(layout_only(messy, *once));
    auto twice = format_source(*once);
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, *once);
}

TEST(RuneFormatter, SmallCases) {
    EXPECT_EQ(format_source("").value(), "\n");
    EXPECT_EQ(format_source("fn f() {}").value(), "fn f() {}\n");
    EXPECT_EQ(format_source("fn f() {\n\t\t1\n\n\n}\n\n\n").value(), "fn f() {\n    1\n\n}\n");
    // A template's text across lines is kept; its expression parts are code.
    EXPECT_EQ(format_source("fn f() {\n`a\n  b ${\n1}`\n}").value(), "fn f() {\n    `a\n  b ${\n        1}`\n}\n");
}

TEST(RuneFormatter, SpacingWithinALine) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"fn f() { a+b*-c }", "fn f() { a + b * -c }"},
        {"fn f() { g( 1 ,2 ) ; }", "fn f() { g(1, 2); }"},
        {"fn f() { #{a:1 ,b : [ 2 ]} }", "fn f() { #{a: 1, b: [2]} }"},
        {"fn f() { std :: mem :: drop ( x . y ) ? }", "fn f() { std::mem::drop(x.y)? }"},
        // Closures, unary operators and turbofish keep their tight forms.
        {"fn f() { v.map(|a,b|a<b).collect::<Vec>() }", "fn f() { v.map(|a, b| a < b).collect::<Vec>() }"},
        {"fn f() { (||1, !x, -1, a&&b||c) }", "fn f() { (|| 1, !x, -1, a && b || c) }"},
        {"fn f() { let g =|| 1; }", "fn f() { let g = || 1; }"},
        // Underscores after a base prefix are part of the literal.
        {"fn f() { 0x_ff+0o_7*0b_1u8 }", "fn f() { 0x_ff + 0o_7 * 0b_1u8 }"},
        // Template text is the string's own; the code around it is respaced.
        {"fn f() { g( `a  b${ 1+2 }` ) }", "fn f() { g(`a  b${ 1 + 2 }`) }"},
        // Gaps holding comments stay as written.
        {"fn f() { a /* x */+b // c ,d\n}", "fn f() { a /* x */+ b // c ,d\n}"},
        // Joining `1.` and `.` would read as `..`, so the file is only re-indented.
        {"fn f() { 1. .max(2) ; }", "fn f() { 1. .max(2) ; }"},
    };
    for (const Case& c : cases) {
        auto once = format_layout_only(c.in);
        ASSERT_TRUE(once) << c.in;
        EXPECT_EQ(*once, std::string(c.out) + "\n") << c.in;
        EXPECT_EQ(format_source(*once).value(), *once) << c.in;
    }
}

TEST(RuneFormatter, RefusesSourcesThatDoNotParse) {
    EXPECT_FALSE(format_source("fn f( {"));
    EXPECT_FALSE(format_layout_only("fn f( {"));
}

TEST(RuneFormatter, LayoutOnlyCheck) {
    EXPECT_TRUE(layout_only("fn f() { [1, 2] }", "fn f() {\n    [\n        1,\n        2,\n    ]\n}\n"));
    // A semicolon, a renamed token or a string with other spacing is more than layout.
    EXPECT_FALSE(layout_only("fn f() { 1 }", "fn f() { 1; }"));
    EXPECT_FALSE(layout_only("fn f() { a }", "fn f() { b }"));
    EXPECT_FALSE(layout_only("fn f() { \"a b\" }", "fn f() { \"ab\" }"));
    EXPECT_FALSE(layout_only("fn f() { \"a,b\" }", "fn f() { \"ab\" }"));
    // Commas and whitespace inside comments are layout; a char literal quote is not a string.
    EXPECT_TRUE(layout_only("fn f() { '\"' } // x, y", "fn f() {\n    '\"'\n} // x y"));
    EXPECT_EQ(kFormatRefused,
              "Rune's formatter would change the code itself here (not just its layout), so nothing was changed");
}

}  // namespace
}  // namespace rune::testing
