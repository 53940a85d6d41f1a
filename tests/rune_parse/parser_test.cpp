/*
 * Parses small sources and checks the result as a tree, as printed text or as diagnostics.
 * Operator binding is tested by writing the tail expression of a wrapped function with explicit
 * parentheses. Statements and patterns go through the printer, whose layout the expected strings
 * must match exactly. The remaining tests read the parser's messages, the items left after
 * recovery, the nesting limit and the source text under each span. In every test the parsed source
 * has to outlive the nodes taken from it, because names and spans refer to its text.
 */
#include <gtest/gtest.h>

#include "helpers.h"

namespace {

// Groups every binary expression with parentheses, so a print shows how the parser bound it.
std::string shape(const rune::ast::Expr& e) {
    using namespace rune::ast;
    // Each static_cast relies on the kind just matched, so a new case must cast to the node type
    // that belongs to its kind.
    switch (e.kind) {
        case ExprKind::Binary: {
            const auto& b = static_cast<const BinaryExpr&>(e);
            return "(" + shape(*b.lhs) + " " + std::string(binary_op_text(b.op)) + " " + shape(*b.rhs) + ")";
        }
        // The operator is written as `-` without looking at it, which is enough for the table
        // below, where minus is the only unary operator. Inputs with another one would need its
        // real spelling here.
        case ExprKind::Unary: return "(-" + shape(*static_cast<const UnaryExpr&>(e).operand) + ")";
        // Either end may be null: `a..` gives `(a..)` and `..b` gives `(..b)`.
        case ExprKind::Range: {
            const auto& r = static_cast<const RangeExpr&>(e);
            return "(" + (r.from ? shape(*r.from) : "") + ".." + (r.to ? shape(*r.to) : "") + ")";
        }
        case ExprKind::Assign: {
            const auto& a = static_cast<const AssignExpr&>(e);
            return "(" + shape(*a.target) + " = " + shape(*a.value) + ")";
        }
        // The method's name and arguments are dropped, since only the receiver shows the binding.
        // `-a.m()` gives `(-a.m())`, so the call binds before the minus; the other order would
        // read `(-a).m()`.
        case ExprKind::MethodCall: return shape(*static_cast<const MethodCallExpr&>(e).receiver) + ".m()";
        case ExprKind::Path: return std::string(static_cast<const PathExpr&>(e).path->segments[0].ident.name);
        case ExprKind::Lit: return std::to_string(static_cast<const LitExpr&>(e).lit.integer);
        case ExprKind::If: return "if";
        // Kinds without a case become `?`, so an unexpected node shows up as a mismatch instead of
        // a crash.
        default: return "?";
    }
}

std::string shape_of(const std::string& expr) {
    Parsed p("fn f() { " + expr + " }");
    // Errors are returned as text before the tree is touched, because the cast and the tail read
    // below count on a complete function. This also lets one table hold both shapes and messages.
    if (p.diagnostics.has_errors()) return "error: " + p.first_error();
    const auto* fn = static_cast<const rune::ast::FnItem*>(p.ast.file->items[0]);
    // The wrapped expression has no semicolon, so it is the block's tail.
    return shape(*fn->body->tail());
}

// `as` binds tighter than `+` but looser than unary minus, and a range takes a whole sum as its
// end. Subtraction groups to the left and assignment to the right. Comparisons, equality and `as`
// do not chain at all: `a < b < c` has to be grouped by hand, while `a == b && c < d` is fine
// because `&&` stands between the two.
TEST(RuneParser, Precedence) {
    const std::pair<const char*, const char*> cases[] = {
        {"a + b * c", "(a + (b * c))"},
        {"a * b + c", "((a * b) + c)"},
        {"a - b - c", "((a - b) - c)"},
        {"a << b + c", "(a << (b + c))"},
        {"a & b ^ c | d", "(((a & b) ^ c) | d)"},
        {"a == b && c < d || e", "(((a == b) && (c < d)) || e)"},
        {"-a as f64", "((-a) as f64)"},
        {"-a.m()", "(-a.m())"},
        {"a + b as i64", "(a + (b as i64))"},
        {"x is not T && y is U", "((x is not T) && (y is U))"},
        {"a..b + c", "(a..(b + c))"},
        {"..b", "(..b)"},
        {"a..", "(a..)"},
        {"a = b + c", "(a = (b + c))"},
        {"a = b = c", "(a = (b = c))"},
        {"a < b < c", "error: Group required in expression to determine precedence"},
        {"a == b == c", "error: Group required in expression to determine precedence"},
        {"a as b as c", "error: Group required in expression to determine precedence"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(shape_of(input), expected) << input;
}

TEST(RuneParser, StatementsAndBlockLikeExpressions) {
    const std::pair<const char*, const char*> cases[] = {
        // A block-like statement continues with a binary operator, even across lines.
        {"if c { a } else { b }\n- 1", "fn f() {\n    if c {\n        a\n    } else {\n        b\n    } - 1\n}\n"},
        {"{ x }\n- 1", "fn f() {\n    {\n        x\n    } - 1\n}\n"},
        // ... but a call or index after it starts a new statement.
        {"if c { } (1, 2);", "fn f() {\n    if c {\n    }\n    (1, 2);\n}\n"},
        {"match x { _ => 1 } [0]", "fn f() {\n    match x {\n        _ => 1,\n    }\n    [0]\n}\n"},
        {"loop { break; }.m();", "fn f() {\n    loop {\n        break;\n    }.m();\n}\n"},
        // `return`, `break` and `yield` take `match`, closures and templates as values.
        {"return match x { _ => 0 }", "fn f() {\n    return match x {\n        _ => 0,\n    }\n}\n"},
        {"return |x| x", "fn f() {\n    return |x| x\n}\n"},
        {"return `a${b}`;", "fn f() {\n    return `a${b}`;\n}\n"},
        {"if x == Foo { 1 } else { 2 }", "fn f() {\n    if x == Foo {\n        1\n    } else {\n        2\n    }\n}\n"},
        {"Foo { a: 1 }.m()", "fn f() {\n    Foo { a: 1 }.m()\n}\n"},
        {"fn inner() {} struct S; 1", "fn f() {\n    fn inner() {\n    }\n    struct S;\n    1\n}\n"},
        {"a b", "error: Expected expression to be terminated by a semicolon `;`"},
        {"let x;", "error: Expected `=` but got `;`"},
        {"let mut x = 1;", "error: The `mut` modifier is not supported in Rune, everything is mutable by default"},
        {"let default = 0;", "error: Expected pattern but got `default` keyword"},
        {"/// doc\nlet x = 1;", "error: Attributes on local declarations are not supported"},
        {"/// doc\nx;", "error: Unsupported attributes"},
        {"#[a] { }", "error: Attributes on blocks are not supported"},
    };
    // print_body gives the printed function, or `error: ` and the first message, so accepted and
    // rejected statements share the table. Where a printed form has a line break that the input
    // lacks, as between `if c { }` and `(1, 2);`, the parser saw two statements.
    for (const auto& [input, expected] : cases) EXPECT_EQ(print_body(input), expected) << input;
}

TEST(RuneParser, PatternForms) {
    const char* patterns[] = {
        "_", "name", "42", "-3", "7u8", "'c'", "\"str\"", "b\"bytes\"", "true", "b'x'", "()", "(a, b)", "(a,)", "(a, ..)",
        "[a, b]", "[a, ..]", "[]", "#{a, b: p, \"k\": p}", "#{a, ..}", "Foo", "Foo(a, b)", "Foo {a, b: p}", "Foo {..}",
        "E::V", "E::V(x)", "Some(p)", "None", "Err(e)",
    };
    for (const char* pattern : patterns) {
        // The arm is written in the printer's own indentation and with its trailing comma, so the
        // printed function must repeat the input exactly. A pattern that is not spelled the way
        // the printer spells it would fail here even if it parsed well.
        const std::string body = std::string("match v {\n        ") + pattern + " => 1,\n    }";
        EXPECT_EQ(print_body(body), "fn f() {\n    " + body + "\n}\n") << pattern;
    }
    // `..` is accepted as the last entry of a pattern; with `b` behind it, it is refused.
    EXPECT_EQ(print_body("match v { #{a, .., b} => 1 }"), "error: Pattern `..` is not supported in this location");
    // The guard has to survive the print, and the printer adds the comma that the last arm lacks.
    EXPECT_EQ(print_body("match v { x if x > 1 => 1, _ => 2 }"),
              "fn f() {\n    match v {\n        x if x > 1 => 1,\n        _ => 2,\n    }\n}\n");
}

TEST(RuneParser, ItemErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"let x = 1;", "Expected end of file, but got `let` keyword"},
        {"fn f() -> i64 { 1 }", "Adding a return type in functions is not supported"},
        {"#[derive(Debug)] fn f() {}", "Attributes on functions are not supported"},
        {"async const fn f() {}", "An `fn` can't both be `async` and `const` at the same time"},
        {"use a::* as b;", "Use aliasing is not supported for wildcard `*` or group imports"},
        {"use a::{b}::c;", "Another segment can't follow wildcard `*` or group imports"},
        {"fn f() { 1 + }", "Expected expression but got `}`"},
        {"fn f() {", "Unexpected end of file"},
        {"fn f() { let x = 99999999999999999999; }", "Signed number literal out of bounds `-9223372036854775808` to `9223372036854775807`"},
        {"fn f() { 1u7 }", "Unsupported suffix, expected one of `u8`, `i64`, `u64`, or `f64`"},
        {"fn f() { 1E5 }", "Bad number literal"},
        {"fn f() { 0x_ }", "Bad number literal"},
        {"fn f() { 0b__ }", "Bad number literal"},
        {"fn f() { \"\\q\" }", "Bad escape sequence"},
        {"fn f() { '\\x80' }", "This form of character escape may only be used with characters in the range [\\x00-\\x7f]"},
        {"fn f() { '\\u{110000}' }", "Bad unicode escape"},
        {"fn f() { `a $ b` }", "Unexpected character `$`"},
    };
    for (const auto& [input, expected] : cases) {
        Parsed p(input);
        EXPECT_EQ(p.first_error(), expected) << input;
    }
}

TEST(RuneParser, RecoversAndReportsSeveralErrors) {
    // There are four separate mistakes: no value after `let x =`, no semicolon after `let y = 2`,
    // a `let` between the items, and no comma in `foo(1 2)`. The parser has to pick up again after
    // each one to reach the next.
    Parsed p("fn a() { let x = ; let y = 2 }\nlet z = 1;\nfn b() { foo(1 2); bar() }\nfn ok() { 1 }\n");
    std::vector<std::string> errors;
    for (const auto& d : p.diagnostics.list()) errors.push_back(d.message);
    // The whole list is compared in order, so a follow-up error caused by poor recovery fails the
    // test just as a lost one does.
    EXPECT_EQ(errors, (std::vector<std::string>{"Expected expression but got `;`", "Expected `;` but got `}`",
                                                "Expected end of file, but got `let` keyword", "Expected `)` but got number literal"}));
    // The items around the errors are still in the tree.
    ASSERT_EQ(p.ast.file->items.size(), 3u);
    // The stray `let` leaves no item behind, so the three are a, b and ok, and index 2 is the last
    // function.
    EXPECT_EQ(static_cast<const rune::ast::FnItem*>(p.ast.file->items[2])->name.name, "ok");
}

// Each opener is repeated 100000 times and never closed. A recursive parser without a limit would
// use up the stack on such input, so nesting must end in a message. Right-hand assignments and
// template interpolations count as levels just as brackets do.
TEST(RuneParser, DeepNestingIsADiagnostic) {
    for (const std::string& open : {std::string("("), std::string("["), std::string("{"), std::string("|| "),
                                     std::string("if x {"), std::string("a = "), std::string("`${")}) {
        std::string text = "fn f() { ";
        for (int i = 0; i < 100000; ++i) text += open;
        Parsed p(text);
        // The text is searched for rather than compared, because other diagnostics may stand
        // beside it.
        EXPECT_NE(p.rendered().find("error: Nesting is too deep, at most 256 levels are supported"), std::string::npos) << open;
    }
    std::string unary = "fn f() { ";
    // A run of minus signs is no nesting in this sense: 100000 of them in front of one operand
    // must parse without an error, so the limit must not be applied to prefix operators.
    for (int i = 0; i < 100000; ++i) unary += "-";
    Parsed p(unary + "x }");
    EXPECT_FALSE(p.diagnostics.has_errors());
}

TEST(RuneParser, SpansCoverTheirText) {
    Parsed p("fn f() { foo.bar(1) + 2 }");
    const auto* fn = static_cast<const rune::ast::FnItem*>(p.ast.file->items[0]);
    const auto* sum = static_cast<const rune::ast::BinaryExpr*>(fn->body->tail());
    // Spans are byte ranges with the end left out, so start and size cut the text directly.
    const auto text = [&](rune::Span s) { return std::string(p.sources[0].text().substr(s.start, s.size())); };
    // An expression's span has no surrounding blanks, while the block's span below includes both
    // braces and the function's runs from `fn` to the closing brace.
    EXPECT_EQ(text(sum->span), "foo.bar(1) + 2");
    EXPECT_EQ(text(sum->lhs->span), "foo.bar(1)");
    EXPECT_EQ(text(sum->op_span), "+");
    EXPECT_EQ(text(fn->span), "fn f() { foo.bar(1) + 2 }");
    EXPECT_EQ(text(fn->body->span), "{ foo.bar(1) + 2 }");
}

}  // namespace

// A literal or comment left open takes the rest of the file: its one message says so, with no
// second one for the end of the file it ran into.
TEST(RuneParser, AnOpenLiteralOrCommentIsOneError) {
    const std::pair<const char*, const char*> cases[] = {
        {"fn f() {\n    println!(\"hello from my game);\n}\n", "Unterminated string literal"},
        {"fn f() {\n    let s = `total ${1}\n}\n", "Unterminated template string"},
        {"fn f() {\n    /* never closed\n}\n", "Expected multiline comment to be terminated with a `*/`"},
    };
    for (const auto& [source, message] : cases) {
        Parsed p(source);
        std::vector<std::string> errors;
        // Other severities are left out, so a warning would not break the count of errors.
        for (const auto& d : p.diagnostics.list())
            if (d.severity == rune::Severity::Error) errors.push_back(d.message);
        // Comparing with a list of one fails on a second error as well as on a wrong message. In
        // the template case the text goes on after `${1}`, so the function's closing brace is
        // swallowed as text, and the parser must not complain that it is missing.
        EXPECT_EQ(errors, std::vector<std::string>{message}) << source << p.rendered();
    }
}
