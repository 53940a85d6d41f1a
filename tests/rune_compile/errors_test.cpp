// Compile errors: their exact texts and the source they point at.
#include "harness.h"

namespace rune::testing {
namespace {

// One program that must fail to build. The marked text is compared as text and not as a position,
// so where it occurs more than once, as X does in `let X = X`, a row does not tell which
// occurrence was marked.
struct ErrorCase {
    const char* source;
    // Compared for equality, so backticks, commas and the quoted names all have to match.
    const char* message;
    const char* marked;  // the text under the error's span
};

// Carries no state of its own; it lets one test body run over both tables below, and each row
// builds afresh.
class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, ReportsTextAtSpan) {
    const ErrorCase& c = GetParam();
    auto b = build(c.source);
    // Stops here if the program built after all, since the checks that follow ask for an error a
    // good unit does not have.
    ASSERT_FALSE(b->unit) << c.source;
    // The build result carries the same general text for every row. The specific message and its
    // span come from the diagnostics.
    EXPECT_EQ(b->unit.error(), compiler::kBuildFailed);
    // Looks at the first error alone, so further errors from the same source go unnoticed here.
    // The last test in the file is the one that compares whole lists.
    EXPECT_EQ(b->first_error(), c.message) << c.source;
    EXPECT_EQ(b->first_error_text(), c.marked) << c.source;
}

// Several rows sit just past a limit: 9223372036854775808 is one above the largest signed 64-bit
// number, 256u8 one above 255, and a width of 65536 one above 65535. A precision of 24 digits is
// quoted as its first 20 and an ellipsis. Faults inside a format string mark the whole literal
// with its quotes, while an unused argument is marked itself, and for a named one just its value:
// `j = 2` marks 2.
INSTANTIATE_TEST_SUITE_P(
    Table, CompileErrors,
    ::testing::Values(
        ErrorCase{"pub fn main() { foo::bar(); }", "Missing item foo::bar", "foo::bar"},
        ErrorCase{"pub fn main() { nope(1) }", "Missing item nope", "nope"},
        ErrorCase{"pub fn main() { let v = std::iter::nope(); }", "Missing item std::iter::nope", "std::iter::nope"},
        ErrorCase{"pub fn main() { break; }", "Break outside of loop", "break"},
        ErrorCase{"pub fn main() { continue; }", "Continue outside of loop", "continue"},
        ErrorCase{"pub fn main() { loop { break 'x; } }", "Missing label 'x", "'x"},
        ErrorCase{"pub fn main() { for x in [1] { break 1; } }",
                  "Can only break with a value inside `loop` or breakable block", "break 1"},
        ErrorCase{"pub fn main() { mod m { pub fn f() { super::super::g() } } m::f() }",
                  "Keyword `super` is not supported at the root module level", "super"},
        ErrorCase{"pub fn main() { let f = \"{}\"; println!(f, 1) }",
                  "format string must be a string literal or a constant string", "f"},
        ErrorCase{"const N = 1; pub fn main() { println!(N) }",
                  "format string must be a string literal or a constant string", "N"},
        ErrorCase{"pub fn main() { std::slice::Iter::collect([1].iter()) }", "Missing item std::slice::Iter::collect",
                  "std::slice::Iter::collect"},
        ErrorCase{"const A = B; const B = C; const C = A; pub fn main() { A }", "Constant `A` depends on itself", "A"},
        ErrorCase{"pub fn main() { 'a: { continue 'a; } }", "Labeled blocks cannot be `continue`'d", "continue 'a"},
        ErrorCase{"pub fn main() { 1 = 2; }", "Cannot assign to expression", "1"},
        // `is` tests a type: a variant (a value) or a literal after it is refused, naming what was written.
        ErrorCase{"enum Phase { Menu, Paused } pub fn main() { let p = Phase::Menu; p is Phase::Paused }",
                  "`is` tests a type, and `Phase::Paused` is a variant of `Phase`: test a variant with `match` or "
                  "`if let`; `is Phase` is true for every variant",
                  "Phase::Paused"},
        ErrorCase{"enum Shape { Dot(r) } use Shape::Dot; pub fn main() { let s = Dot(1); s is not (Dot) }",
                  "`is` tests a type, and `Dot` is a variant of `Shape`: test a variant with `match` or `if let`; "
                  "`is Shape` is true for every variant",
                  "Dot"},
        ErrorCase{"pub fn main() { let x = Some(1); x is None }",
                  "`is` tests a type, and `None` is a variant of `Option`: test a variant with `match` or `if let`; "
                  "`is Option` is true for every variant",
                  "None"},
        ErrorCase{"pub fn main() { let x = 1; x is () }",
                  "`is` tests a type, and `()` is a value: compare values with `==`, or test a shape with `match` or "
                  "`if let`",
                  "()"},
        ErrorCase{"pub fn main() { let x = 1; x is 1 }",
                  "`is` tests a type, and `1` is a value: compare values with `==`, or test a shape with `match` or "
                  "`if let`",
                  "1"},
        ErrorCase{"pub fn main() { 1 += 2; }", "Unsupported binary expression", "1 += 2"},
        ErrorCase{"pub fn main() { let v = [1]; v.len() -= 1; }", "Unsupported binary expression", "v.len() -= 1"},
        ErrorCase{"pub fn main() { let o = #{a: 1, a: 2}; }", "Duplicate key in literal object", "a"},
        ErrorCase{"struct User { a, b } pub fn main() { User { a: 1 } }", "Missing field `b` in declaration of `User`",
                  "User { a: 1 }"},
        ErrorCase{"struct User { a } pub fn main() { User { a: 1, x: 2 } }", "Field `x` is not a field in `User`", "x"},
        ErrorCase{"struct User { a, b } pub fn main() { let User { a } = 1; }", "Non-exhaustive pattern for `User`",
                  "User { a }"},
        ErrorCase{"struct P(x, y); pub fn main() { P(1, 2, 3) }", "Wrong number of arguments 3, expected 2", "P(1, 2, 3)"},
        ErrorCase{"pub fn main() { 9223372036854775808 }",
                  "Signed number literal out of bounds `-9223372036854775808` to `9223372036854775807`",
                  "9223372036854775808"},
        ErrorCase{"pub fn main() { 256u8 }", "Unsigned number literal out of bounds `0` to `255`", "256u8"},
        ErrorCase{"pub fn main() { Self::x() }", "Keyword `Self` is only supported inside of `impl` blocks", "Self"},
        ErrorCase{"pub fn main() { super::x() }", "Keyword `super` is not supported at the root module level", "super"},
        ErrorCase{"mod m { fn f() {} } pub fn main() { m::f() }",
                  "Item `m::f` with visibility `private`, is not accessible from module `{root}`", "f"},
        ErrorCase{"use a::b; use b::a; pub fn main() { a() }", "Cycle in import", "b::a"},
        ErrorCase{"pub fn main() { format!(\"{}\", 1, 2) }", "unused positional argument", "2"},
        ErrorCase{"pub fn main() { format!(\"{} {}\", 1) }", "missing positional argument #1", "\"{} {}\""},
        ErrorCase{"pub fn main() { format!(\"{k}\", k = 1, j = 2) }", "unused named argument `j`", "2"},
        ErrorCase{"pub fn main() { println!() }", "expected format specifier", "println!()"},
        ErrorCase{"pub fn main() { format!(\"a } b\") }",
                  "unsupported close `}`, if you meant to escape this use `}}`", "\"a } b\""},
        ErrorCase{"pub fn main() { format!(\"{:q}\", 1) }", "unsupported char `q` in spec", "\"{:q}\""},
        ErrorCase{"pub fn main() { format!(\"{:99999999999}\", 1) }",
                  "width `99999999999` is too large, at most 65535 is supported", "\"{:99999999999}\""},
        ErrorCase{"pub fn main() { format!(\"{:>65536}\", 1) }", "width `65536` is too large, at most 65535 is supported",
                  "\"{:>65536}\""},
        ErrorCase{"pub fn main() { println!(\"{:.99999999999}\", 1.0) }",
                  "precision `99999999999` is too large, at most 65535 is supported", "\"{:.99999999999}\""},
        ErrorCase{"pub fn main() { format!(\"{:1.123456789012345678901234}\", 1.0) }",
                  "precision `12345678901234567890…` is too large, at most 65535 is supported",
                  "\"{:1.123456789012345678901234}\""},
        ErrorCase{"pub fn main() { format!(\"{}\", a = 1, 2) }",
                  "unnamed positional arguments must come before named ones", "2"},
        ErrorCase{"pub fn main() { format!(\"{missing}\") }", "No local variable `missing`", "\"{missing}\""},
        ErrorCase{"pub fn main() { nope!(1) }", "Missing macro nope", "nope"},
        ErrorCase{"pub fn main() { match 1.0 { 1.0 => 1, _ => 2 } }",
                  "This kind of expression is not supported as a pattern", "1.0"},
        ErrorCase{"pub fn main() { let [a, .., b] = [1]; }", "Pattern `..` is not supported in this location", ".."},
        ErrorCase{"fn f(self) {} pub fn main() {}", "Instance function declared outside of `impl` block", "self"},
        ErrorCase{"fn f() {} fn f() {} pub fn main() {}", "Conflicting function signature already exists `f`", "f"},
        ErrorCase{"mod m; pub fn main() {}", "File not found, expected a module file like `m.rn`", "mod m;"}));

// A constant's name where a failed match would panic: refused at compile time, at the name.
constexpr const char* kConstantPattern =
    "`X` is a constant, so this pattern only matches its value; bind another name, or test the value with "
    "`if let` or `match`";

// The rows put the constant in a let, inside tuple, array and object patterns, in function and
// closure parameters, and in a for loop. The refusal does not depend on the values: `let X = 2`
// could not match 1, but `let X = X` and f(1) would, and they fail all the same. The prefix has to
// differ from the other table's, because both feed the same fixture.
INSTANTIATE_TEST_SUITE_P(
    ConstantsInBindings, CompileErrors,
    ::testing::Values(ErrorCase{"const X = 1; pub fn main() { let X = 2; }", kConstantPattern, "X"},
                      ErrorCase{"const X = 1; pub fn main() { let X = X; }", kConstantPattern, "X"},
                      ErrorCase{"const X = 1; pub fn main() { let (a, X) = (1, 2); a }", kConstantPattern, "X"},
                      ErrorCase{"const X = 1; pub fn main() { let [a, #{ k: X }] = [1, #{ k: 1 }]; a }",
                                kConstantPattern, "X"},
                      ErrorCase{"const X = 1; fn f(X) { 0 } pub fn main() { f(1) }", kConstantPattern, "X"},
                      ErrorCase{"const X = 1; pub fn main() { let f = |a, X| a; f(1, 2) }", kConstantPattern, "X"},
                      ErrorCase{"const X = 1; pub fn main() { for X in [1] {} }", kConstantPattern, "X"}));

// main is empty and nothing calls `unused`, so this fails if function bodies are compiled only
// once they are reached from main.
TEST(CompileErrors, ErrorsInUnusedFunctionsStillFailTheBuild) {
    auto b = build("fn unused() { missing() } pub fn main() {}");
    ASSERT_FALSE(b->unit);
    EXPECT_EQ(b->first_error(), "Missing item missing");
}

// The parser drops a statement it cannot read; the names it bound are then missing wherever
// they are used, which says nothing the syntax error did not. A source that parsed keeps its
// missing items, even beside one that did not.
TEST(CompileErrors, SyntaxErrorComesAloneFromItsSource) {
    struct Case {
        const char* entry;
        const char* module;  // "" when the entry declares no file module
        // The complete list of error messages in the order reported, so an extra follow-on error
        // fails the row as much as a missing one.
        std::vector<std::string> errors;
    };
    // In the first row the let is lost, yet the later uses of p add no errors. In the second, nope
    // is silenced as well, because it stands in the source that did not parse. The third has the
    // same fault inside the module, while the entry itself is sound. In the last, the entry's
    // nope(x) stays silent but the module, which parsed, still reports its own nope, after the
    // entry's syntax error.
    const std::vector<Case> cases = {
        {"pub fn main() { let p = 1\n p + p; p * 2; [p, p] }", "",
         {"Expected `;` but got identifier"}},
        {"pub fn main() { let p = 1\n nope(p) }", "", {"Expected `;` but got identifier"}},
        {"mod m; pub fn main() { m::f() }", "pub fn f() { let p = 1\n p }", {"Expected `;` but got identifier"}},
        {"mod m; pub fn main() { let x = 1 x; nope(x) }", "pub fn f() { nope() }",
         {"Expected `;` but got identifier", "Missing item nope"}},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a module from one row cannot be found by the next. It is
        // declared before the build that gets its address and so outlives it.
        MemoryLoader loader;
        // Tests the first character, which is the terminator for "". The key is the name the entry
        // declares with `mod m;`.
        if (*c.module) loader.files["m"] = c.module;
        auto b = build(c.entry, &loader);
        ASSERT_FALSE(b->unit) << c.entry;
        std::vector<std::string> errors;
        // Other severities are passed over, so a warning beside the syntax error does not fail a
        // row.
        for (const auto& d : b->diagnostics.list())
            if (d.severity == Severity::Error) errors.push_back(d.message);
        EXPECT_EQ(errors, c.errors) << c.entry;
    }
}

}  // namespace
}  // namespace rune::testing
