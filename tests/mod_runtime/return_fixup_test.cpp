/*
 * Checks the text pass that puts parentheses around a returned match, closure or template.
 * wrap_return_expressions gives the new text, or nothing if no insertion is needed; underneath,
 * find_return_expressions walks the text and collects the insertions. Most cases concern where a
 * value ends and which words or brackets must be ignored because they stand in strings, comments,
 * templates or character literals.
 */
#include <gtest/gtest.h>

#include "mod_runtime/return_fixup.h"

using mod_runtime::wrap_return_expressions;

namespace {

struct Golden {
    const char* what;
    std::string input;
    std::string output;  // empty: left unchanged
};

// An unchanged text comes back as empty, which can't be confused with a wrapped one since wrapping
// only adds characters.
std::string wrapped(std::string_view text) { return wrap_return_expressions(text).value_or(""); }

}  // namespace

TEST(ReturnFixup, Golden) {
    const Golden cases[] = {
        {"match up to the semicolon", "return match n { 0 => 10, _ => 20 };",
         "return (match n { 0 => 10, _ => 20 });"},
        {"closure", "return |x| x * 2;", "return (|x| x * 2);"},
        {"template", "return `a ${b} c`;", "return (`a ${b} c`);"},
        {"match to the block's end", "fn f(k) {\n    return match k { _ => 0 }\n}",
         "fn f(k) {\n    return (match k { _ => 0 }\n)}"},
        {"nested closures", "return |a| return |b| c;", "return (|a| return (|b| c));"},
        {"several blanks before match", "return \t\n  match x { _ => 1 };", "return \t\n  (match x { _ => 1 });"},
        {"match followed by a parenthesis", "return match(x) { _ => 1 };", "return (match(x) { _ => 1 });"},
        {"match followed by a brace", "return match{x};", "return (match{x});"},
        {"empty closure parameters", "return || 1, 2;", "return (|| 1), 2;"},
        {"closure without its second bar", "return |x", "return (|x)"},
        {"value to the end of the text", "return match x", "return (match x)"},
        {"return inside a template expression", "let s = `${ return |x| x }`;", "let s = `${ return (|x| x )}`;"},
        {"after a raw string", "let a = r#\"return match\"#; return |x| x;", "let a = r#\"return match\"#; return (|x| x);"},
        {"after a byte string", "let a = b\"return |x|\"; return |x| x;", "let a = b\"return |x|\"; return (|x| x);"},
        {"character literals keep depth", "return match c { '(' => 1, '}' => 2 };",
         "return (match c { '(' => 1, '}' => 2 });"},
        {"escaped character literal", "return match c { '\\'' => 1 };", "return (match c { '\\'' => 1 });"},
        {"a label is not a literal", "'outer: loop { return |x| x; }", "'outer: loop { return (|x| x); }"},
        {"multi-byte character literal", "return match c { 'é' => 1, _ => 2 };",
         "return (match c { 'é' => 1, _ => 2 });"},
        {"unbalanced closers", "f(return match x { _ => 1 }))", "f(return (match x { _ => 1 })))"},
        {"brackets inside the value", "return |a| [a, (a, a)], 1;", "return (|a| [a, (a, a)]), 1;"},
        {"nested block comment", "/* a /* b */ return |x| */ return |y| y;", "/* a /* b */ return |x| */ return (|y| y);"},
        {"template with nested template", "return `${ `${x}` }`;", "return (`${ `${x}` }`);"},
    };
    // A value ends before a semicolon, a comma or a closing bracket at its own depth, or at the
    // end of the text. So "return || 1, 2;" wraps only "|| 1", while commas inside [a, (a, a)]
    // don't end it. The closing parenthesis goes directly before the end mark, even after a line
    // break.
    for (const Golden& c : cases) EXPECT_EQ(wrapped(c.input), c.output) << c.what;
}

TEST(ReturnFixup, LeftUnchanged) {
    const char* cases[] = {
        "return x + 1;",
        "return (match);",
        "return \"match x {}\";",
        "let s = \"return |x| x\";",
        "// return match x { _ => 1 }\nlet a = 1;",
        "/* return |x| x */",
        "return matches;",
        "return match_x;",
        "return",
        "return   ",
        "let returned = |x| x;",
        "r\"unterminated return |x|",
        "`unterminated ${ return",
        "",
    };
    // Nothing is inserted for a value that already starts with "(", for other expressions such as
    // x + 1, or for longer words such as matches and match_x.
    for (const char* text : cases) EXPECT_FALSE(wrap_return_expressions(text).has_value()) << text;
}

TEST(ReturnFixup, UnterminatedConstructsEndAtTheText) {
    // A template that never closes ends the returned value at the end of the text.
    EXPECT_EQ(wrapped("return `abc"), "return (`abc)");
    // The open string swallows the rest of the text, so the closing parenthesis lands after it.
    EXPECT_EQ(wrapped("return match x { \"open"), "return (match x { \"open)");
    EXPECT_EQ(wrapped("return |x| /* never closed"), "return (|x| /* never closed)");
}

TEST(ReturnFixup, FindStopsWhereTheValueEnds) {
    std::vector<mod_runtime::Insertion> insertions;
    const std::string_view text = "a + (b, c), d";
    // The comma at index 6 is inside parentheses and is skipped; the one at index 10 ends the
    // value, and its own index is returned. The function is found without a using declaration
    // through the namespace of its argument types.
    EXPECT_EQ(find_return_expressions(text, 0, mod_runtime::ScanMode::return_expression, insertions), 10u);
    // In a template expression the closing brace at index 2 is consumed, so the result is the
    // index after it.
    EXPECT_EQ(find_return_expressions("x }", 0, mod_runtime::ScanMode::template_expression, insertions), 3u);
    // A start beyond the end of the text is returned unchanged.
    EXPECT_EQ(find_return_expressions("abc", 7, mod_runtime::ScanMode::top, insertions), 7u);
    EXPECT_TRUE(insertions.empty());
}

TEST(ReturnFixup, DeepNestingDoesNotExhaustTheStack) {
    std::string text;
    // One call level per nested return would need 200000 stack frames here, so the scan has to
    // keep its nesting in heap memory.
    constexpr int depth = 200000;
    for (int i = 0; i < depth; ++i) text += "return |a| ";
    text += "a;";
    const auto out = wrap_return_expressions(text);
    ASSERT_TRUE(out);
    // Every level adds one opening and one closing parenthesis, 400000 characters in total, and
    // all the closing ones gather before the semicolon.
    EXPECT_EQ(out->size(), text.size() + 2 * depth);
    EXPECT_TRUE(out->ends_with("a" + std::string(depth, ')') + ";"));
}
