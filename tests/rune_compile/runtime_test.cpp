// Runtime error texts raised through compiled code, budgets, and debug locations.
#include <algorithm>

#include "harness.h"

namespace rune::testing {
namespace {

// Runs small script programs through the compiler and the Vm and pins down the result text, error
// text, budget use and source location they give. A RunCase pairs a complete program with the
// exact text run_body must return, and two tables of them feed one parameterized test. Tests that
// need more than the text build the unit themselves and map instruction pointers from an error's
// trace back to source spans through debug_at. The budget is ambient state: a budget::Scope
// applies to the calls made while it is alive, so the block it is declared in decides what is
// limited.
struct RunCase {
    const char* program;
    const char* expected;
};

// Holds no state of its own. Both tables below instantiate it, and their prefixes, Table and
// PlacesAndCollect, keep the generated test names apart.
class RuntimeErrors : public ::testing::TestWithParam<RunCase> {};

// run_body marks a failed build with "build: " and a failed run with "error: ", so a row expecting
// "error: " also proves that its program compiled and failed only when run.
TEST_P(RuntimeErrors, Text) {
    // The program is streamed into the failure message because a generated test name does not show
    // which script was run.
    EXPECT_EQ(run_body(GetParam().program), GetParam().expected) << GetParam().program;
}

// Each row is a complete program, and the wording is compared exactly, so a changed message needs
// its row changed too. Some rows rest on less obvious rules. `[].len() - 1` underflows because a
// length is a u64. `i64::MIN / -1` overflows because the positive result is one above i64::MAX. An
// `if` without `else` that is not taken gives an empty tuple, and the `- 1` on the next line still
// belongs to the same expression. The closure counting `n` returns 1 twice because its change to
// `n` does not last between calls.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeErrors,
    ::testing::Values(
        RunCase{"fn two(a, b) { a } pub fn main() { let f = two; f(1) }", "error: Wrong number of arguments 1, expected 2"},
        RunCase{"pub fn main() { let f = |x| x; f() }", "error: Wrong number of arguments 0, expected 1"},
        RunCase{"pub fn main() { \"abc\".starts_with(1) }",
                "error: Bad argument #1 to `String::starts_with`: Expected type `::std::string::String` but found `::std::i64`"},
        RunCase{"pub fn main() { 1 + 1.0 }", "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`"},
        RunCase{"pub fn main() { 1.0 + 1 }", "error: Unsupported binary operation `ADD` on `::std::f64` and `::std::i64`"},
        RunCase{"pub fn main() { 1 == 1.0 }", "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`"},
        RunCase{"pub fn main() { let x = if false { 1 }\n - 1; x }",
                "error: Unsupported binary operation `SUB` on `::std::tuple::Tuple` and `::std::i64`"},
        RunCase{"pub fn main() { [1, 2, 3][5] }", "error: Type `::std::vec::Vec` missing integer index `5`"},
        RunCase{"pub fn main() { let v = [1]; v[3] = 1; }",
                "error: Index out of bounds, the length is `1` but the index is `3`"},
        RunCase{"pub fn main() { i64::MAX + 1 }", "error: Numerical overflow"},
        RunCase{"pub fn main() { i64::MIN - 1 }", "error: Numerical underflow"},
        RunCase{"pub fn main() { let z = 0; 1 / z }", "error: Division by zero"},
        RunCase{"pub fn main() { i64::MIN / -1 }", "error: Numerical overflow"},
        RunCase{"pub fn main() { let m = -1; i64::MIN % m }", "error: Numerical overflow"},
        RunCase{"pub fn main() { let x = i64::MIN; x /= -1; x }", "error: Numerical overflow"},
        RunCase{"pub fn main() { i64::MIN.abs() }", "error: Numerical overflow"},
        RunCase{"pub fn main() { 2.pow(100) }", "error: Numerical overflow"},
        RunCase{"pub fn main() { i64::MIN.pow(2) }", "error: Numerical overflow"},
        RunCase{"pub fn main() { 2u64.pow(64) }", "error: Numerical overflow"},
        RunCase{"pub fn main() { 1 as char }", "error: Operation `::std::i64 as ::std::char` is not supported"},
        RunCase{"pub fn main() { 'a' as i64 }", "error: Operation `::std::char as ::std::i64` is not supported"},
        RunCase{"pub fn main() { 1 as String }", "error: Operation `::std::i64 as ::std::string::String` is not supported"},
        RunCase{"struct Point { x } pub fn main() { 1.5 as Point }", "error: Operation `::std::f64 as Point` is not supported"},
        RunCase{"mod shapes { pub enum Shape { Dot } } pub fn main() { 1 as shapes::Shape }",
                "error: Operation `::std::i64 as shapes::Shape` is not supported"},
        RunCase{"pub fn main() { [].len() - 1 }", "error: Numerical underflow"},
        RunCase{"pub fn main() { let x = 5; x() }", "error: Type `::std::i64` cannot be called since it's not a function"},
        RunCase{"pub fn main() { let [a] = [1, 2]; a }", "error: Panicked: pattern did not match"},
        RunCase{"pub fn main() { for (a, b) in [1] {} }", "error: Panicked: pattern did not match"},
        RunCase{"fn f((a, b)) { a } pub fn main() { f(1) }", "error: Panicked: pattern did not match"},
        RunCase{"pub fn main() { let Some(x) = None; x }", "error: Panicked: pattern did not match"},
        RunCase{"pub fn main() { panic!(\"boom {}\", 1) }", "error: Panicked: boom 1"},
        RunCase{"pub fn main() { let v = [1]; assert!(v.len() == 3) }",
                "error: Panicked: assertion failed: v . len ( ) == 3"},
        RunCase{"pub fn main() { assert_eq!(1, 2, \"why {}\", 3) }",
                "error: Panicked: assertion failed (left == right): why 3\nleft: 1\nright: 2"},
        RunCase{"pub fn main() { assert_ne!([1], [1]) }",
                "error: Panicked: assertion failed (left != right):\nleft: [1]\nright: [1]"},
        RunCase{"pub fn main() { `${[1]}` }", "error: Missing protocol function `DISPLAY_FMT` for `::std::vec::Vec`"},
        RunCase{"pub fn main() { 5? }", "error: Type `::std::i64` is not supported as try operand"},
        RunCase{"pub fn main() { let v = [1]; for x in v { v.push(x); } }",
                "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        RunCase{"pub fn main() { let o = #{ f: || 1 }; (o.f)() }", "1"},
        RunCase{"pub fn main() { let n = 0; let inc = || { n += 1; n }; inc(); inc() }", "1"},
        // Field sites cache a slot; a site seeing structs and Objects, or an Object whose keys
        // change, still reads and writes the named field.
        RunCase{"struct P { x, y } fn get(o) { o.x }\n"
                "pub fn main() { [get(P { x: 1, y: 2 }), get(#{a: 0, b: 0, x: 3}), get(P { x: 4, y: 5 })] }",
                "[1, 3, 4]"},
        RunCase{"fn get(o) { o.x } fn set(o, v) { o.x = v; }\n"
                "pub fn main() { let o = #{x: 1, y: 2}; let a = get(o); o.remove(\"x\"); set(o, 7); o.x += 1;"
                " [a, get(o), o.y] }",
                "[1, 8, 2]"},
        RunCase{"fn get(o) { o.x } pub fn main() { let o = #{x: 1}; get(o); o.remove(\"x\"); get(o) }",
                "error: Missing field `x` on `::std::object::Object`"},
        // The cached entry is confirmed by its key, whichever way the Object got it: another
        // key at the cached position, keys inserted from strings, a key removed before it, an
        // indexed Object.
        RunCase{"fn get(o) { o.x }\n"
                "pub fn main() { let o = #{}; o.insert(`${\"x\"}`, 5); let p = #{a: 1, x: 2};\n"
                "  let q = #{k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, x: 8};\n"
                "  let r = [get(#{x: 1, y: 2}), get(#{y: 3, x: 4}), get(o), get(p)];\n"
                "  p.remove(\"a\"); o.y = 0; o.remove(\"x\"); o.x = 9;\n"
                "  r.extend([get(p), get(o), get(q), get(q), o.y]); r }",
                "[1, 4, 5, 2, 2, 9, 8, 8, 0]"},
        // Integers of both kinds compare by number; what does not convert goes to the
        // comparison's own error.
        RunCase{"pub fn main() { let n = [1, 2].len(); let z = [].len();\n"
                "  [1 < n, n < 3, -1 < n, n > 1, n >= 2u64, z <= 0, 2.5 < 3.0, f64::NAN < 1.0] }",
                "[true, true, true, true, true, true, true, false]"},
        RunCase{"pub fn main() { [].len() > -1 }", "error: Failed to convert value `-1` to integer `u64`"},
        RunCase{"pub fn main() { let i = 0; while i < u64::MAX { i += 1; } }", "error: Failed to convert value `18446744073709551615` to integer `i64`"},
        RunCase{"pub fn main() { let o = #{s: \"a\", n: 1, f: 0.5};\n"
                "  for i in 0..3 { o.s += \"b\"; o.n *= 3; o.f -= 0.25; } [o.s, o.n, o.f] }",
                "[\"abbb\", 27, -0.25]"},
        RunCase{"pub fn main() { let o = #{n: i64::MAX}; o.n += 1; }", "error: Numerical overflow"},
        RunCase{"struct S { n } pub fn main() { let s = S { n: i64::MIN }; s.n -= 1; }", "error: Numerical underflow"},
        RunCase{"pub fn main() { let o = #{n: 1}; o.n /= 0; }", "error: Division by zero"},
        RunCase{"pub fn main() { let o = #{a: 1}; for k in o { o.a = 2; } }",
                "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        RunCase{"pub fn main() { let o = #{a: 1}; for k in o { o.a += 2; } }",
                "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        RunCase{"pub fn main() { let x = 7.5; let y = 2.0; let z = 0.0; [x / y, x % y, 7 / 2, -7 % 2, x / z] }",
                "[3.75, 1.5, 3, -1, inf]"},
        // Method and function calls the direct call paths must leave to the checked one.
        RunCase{"struct C { n } impl C { fn add(self, k) { self.n += k; } }\n"
                "pub fn main() { let c = C { n: 0 }; c.add(1); c.add(); }",
                "error: Wrong number of arguments 1, expected 2"},
        RunCase{"fn g() { yield 1; yield 2; } pub fn main() { let s = 0; for x in g() { s += x; } s }", "3"}));

// Compound assignment through an index, and collecting into a target the items do not fit:
// the errors of the get, the operator and the set, from the plain ops.
INSTANTIATE_TEST_SUITE_P(
    PlacesAndCollect, RuntimeErrors,
    ::testing::Values(
        RunCase{"pub fn main() { let v = [1]; v[5] += 1; }", "error: Type `::std::vec::Vec` missing integer index `5`"},
        RunCase{"pub fn main() { let v = [1]; v[\"a\"] += 1; }",
                "error: The index get operation `::std::vec::Vec[::std::string::String]` is not supported"},
        RunCase{"pub fn main() { let o = #{}; o[\"k\"] += 1; }", "error: Missing field `k` on `::std::object::Object`"},
        RunCase{"pub fn main() { let o = #{k: \"s\"}; o[\"k\"] -= 1; }",
                "error: Unsupported binary operation `SUB_ASSIGN` on `::std::string::String` and `::std::i64`"},
        RunCase{"pub fn main() { let v = [i64::MAX]; v[0] += 1; }", "error: Numerical overflow"},
        RunCase{"pub fn main() { let v = [[1]]; v[0][0] %= 0; }", "error: Division by zero"},
        RunCase{"pub fn main() { let t = (1,); t.3 += 1; }", "error: Type `::std::tuple::Tuple` missing integer index `3`"},
        RunCase{"pub fn main() { let v = [1]; for x in v.iter() { v[0] += x; } }",
                "error: Cannot write, value has snapshot --000001 and is not available for writing"},
        RunCase{"pub fn main() { let v = [1]; v[0] += 1; v[0] <<= 2; v[0] }", "8"},
        RunCase{"pub fn main() { [1].iter().collect::<Object>() }",
                "error: Expected type `::std::tuple::Tuple` but found `::std::i64`"},
        RunCase{"pub fn main() { [(1, 2)].iter().collect::<Object>() }",
                "error: Expected type `::std::string::String` but found `::std::i64`"},
        RunCase{"pub fn main() { [1].iter().collect::<String>() }",
                "error: Expected type `::std::string::String` but found `::std::i64`"},
        RunCase{"pub fn main() { [0.0 / 0.0].iter().collect::<std::collections::HashSet>() }",
                "error: Cannot perform operation on float `NaN`"},
        RunCase{"pub fn main() { [1].iter().collect::<i64>() }",
                "error: Missing instance function `collect` for `::std::slice::Iter`"}));

// A plain TEST, so it takes no RunCase; the parameterized tests carry a prefix in their suite name
// and do not clash with it.
TEST(RuntimeErrors, MissingInstanceFunctionNamesTheMethod) {
    // The missing method is reported with "error: ", not "build: ": method names are looked up on
    // the value at run time, so the program compiles.
    EXPECT_EQ(run_body("pub fn main() { [].nope() }"), "error: Missing instance function `nope` for `::std::vec::Vec`");
    // A closure in an object field is not a method.
    EXPECT_EQ(run_body("pub fn main() { #{ f: || 1 }.f() }"), "error: Missing instance function `f` for `::std::object::Object`");
    // Called with a type parameter, it is still named as written.
    EXPECT_EQ(run_body("pub fn main() { [1].iter().frob::<Vec>() }"),
              "error: Missing instance function `frob` for `::std::slice::Iter`");
}

// Covers both ways to run out of budget: vm.call has to hand back an error, while an execution
// from vm.execute reports Status::Limited and can be continued from where it stopped.
TEST(Budget, EndlessLoopStopsAtItsBudgetAndResumes) {
    auto b = build("pub fn spin() { let n = 0; loop { n += 1; if n == 1000000 { return n; } } }");
    ASSERT_TRUE(b->unit);
    Vm vm(Context::with_std(), *b->unit);
    {
        // The braces end this scope before the second half, so the 1000 instructions limit only
        // the call below.
        budget::Scope scope(1000);
        auto r = vm.call(hash_path({"spin"}), {}, "spin");
        ASSERT_FALSE(r);
        // Only the word is checked, so the rest of the message is free to change.
        EXPECT_NE(r.error().message.find("`limited`"), std::string::npos);
    }
    auto e = vm.execute(hash_path({"spin"}), {}, "spin");
    ASSERT_TRUE(e);
    int slices = 0;
    Status s = Status::Limited;
    // The slice count is capped so that a resume that makes no progress fails the test instead of
    // hanging it: 10,000 slices of 100,000 instructions are far more than a million turns of the
    // loop need.
    while (s == Status::Limited && slices < 10'000) {
        // Declared inside the loop so each resume starts with a fresh budget.
        budget::Scope scope(100'000);
        s = e->resume();
        ++slices;
        if (s == Status::Limited) {
            // A paused execution must still be able to say where in the script it stands.
            ASSERT_TRUE(e->location().has_value());
        }
    }
    // A million turns cost at least a million instructions, so one slice of 100,000 cannot be
    // enough. Without this check the test could pass without ever resuming.
    EXPECT_GT(slices, 1);
    ASSERT_EQ(s, Status::Complete);
    // The full count shows that n kept its value across the pauses and that no turn was lost or
    // repeated.
    EXPECT_EQ(e->value().as_i64(), 1000000);
}

// down has no base case, so it recurses until the Vm refuses. The failure must come back as an
// ordinary error value and not exhaust the native stack of the test process. Only the start of the
// text is compared.
TEST(Budget, DeepRecursionIsAnErrorValue) {
    std::string text = run_body("fn down(n) { down(n + 1) } pub fn main() { down(0) }");
    EXPECT_TRUE(text.starts_with("error: Stack overflow")) << text;
}

// The same formatting run_body uses, for tests that hold a Value instead of a program.
std::string shown(const Value& v) {
    std::string s;
    debug(v, s);
    return s;
}

// The Debug text of the result or the error text, and for an error the source under its
// first trace entry.
struct Outcome {
    std::string text;
    // Empty when the call succeeded; the fused test uses that to tell results from errors.
    std::string at;
};

// Calls fn with one argument in a Vm of its own, so nothing carries over between calls. The unit
// must have built, and the program must consist of a single source, because the error's span is
// cut out of sources[0] whatever source the entry names.
Outcome outcome(const Built& b, std::string_view fn, Value arg) {
    Vm vm(Context::with_std(), *b.unit);
    auto r = vm.call(hash_path_text(fn), {std::move(arg)}, fn);
    if (r) return {shown(*r), ""};
    // Entry 0 of the trace is the innermost one, where the error was raised. at() throws on an
    // empty trace, which fails the test instead of reading past the end.
    const DebugEntry* at = (*b.unit)->debug_at(r.error().trace.at(0).ip);
    return {"error: " + r.error().full_text(), std::string(b.sources[0].text().substr(at->start, at->end - at->start))};
}

// Searches the code of the whole unit, not of one function, so the programs it is used on are kept
// to a single function.
bool has_op(const Unit& unit, Op op) {
    return std::any_of(unit.code.begin(), unit.code.end(), [&](const Instruction& in) { return in.op == op; });
}

// `x < 2` tests in its literal's slot; every left side it does not take itself goes on to the
// comparison as written, so results and error texts are those of `x < two`, raised there.
TEST(FusedTest, LiteralRightSideBehavesAsARegister) {
    // The two programs differ only in where the 2 lives: written into the test itself, or loaded
    // into a local first.
    auto fused = build("pub fn lt(x) { if x < 2 { 1 } else { 0 } }");
    auto plain = build("pub fn lt(x) { let two = 2; if x < two { 1 } else { 0 } }");
    ASSERT_TRUE(fused->unit && plain->unit);
    // Checks that the compiler really chose different instructions for the two programs. If both
    // took the same form, the comparisons below would hold trivially and prove nothing.
    ASSERT_TRUE(has_op(**fused->unit, Op::JumpIfNotLtImm));
    ASSERT_FALSE(has_op(**plain->unit, Op::JumpIfNotLtImm));
    // Signed values below, at and far below the literal, unsigned values at both ends, and then a
    // float, a string and a default Value, which are not integers at all.
    const Value args[] = {Value::i64(1), Value::i64(2), Value::i64(-3), Value::i64(INT64_MIN), Value::u64(1),
                          Value::u64(UINT64_MAX), Value::f64(1.5), make_string("a"), Value()};
    int errors = 0;
    for (const Value& x : args) {
        Outcome f = outcome(*fused, "lt", x), p = outcome(*plain, "lt", x);
        // Covers results as well as errors: for 1 both sides must give "1", and for 2 both must
        // give "0".
        EXPECT_EQ(f.text, p.text) << shown(x);
        // No location means the plain form returned a value, so there is no error position to
        // compare.
        if (p.at.empty()) continue;
        ++errors;
        // The spans differ because the sources do; each error must point at its own whole
        // comparison, not at one operand or at the `if`.
        EXPECT_EQ(f.at, "x < 2") << shown(x);
        EXPECT_EQ(p.at, "x < two") << shown(x);
    }
    // Guards the loop itself: if no argument raised an error, the location checks above would have
    // been skipped every time.
    EXPECT_GT(errors, 0);
}

// Budgets count the fused test's two slots and a direct call as the instructions they stand
// for: a leaf of fib runs 5 (LoadInt, JumpIfNotLt, Move, Jump, Return), any other call 8.
TEST(Budget, FusedTestsAndDirectCallsCountEveryInstruction) {
    auto b = build("pub fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } }");
    ASSERT_TRUE(b->unit) << b->first_error();
    // The cost per call below describes direct calls, so first make sure that the recursion was
    // compiled to them.
    ASSERT_TRUE(has_op(**b->unit, Op::CallFn));
    Vm vm(Context::with_std(), *b->unit);
    // Large enough not to run out, so the budget serves purely as an instruction counter here.
    budget::Scope scope(1'000'000);
    auto r = vm.call(hash_path({"fib"}), {Value::i64(10)}, "fib");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_i64(), 55);
    // Must be read while the scope is still alive. A call with n of 2 or more makes two further
    // calls, so the calls form a binary tree with one inner node fewer than leaves: 88 against 89.
    // That gives 445 + 704 = 1149 instructions. A change in the code generated for fib changes
    // these factors.
    EXPECT_EQ(1'000'000 - budget::get(), 5 * 89 + 8 * 88);  // fib(10) has 89 leaves
}

// The unit's debug entries lead from a failing instruction back to its source and line.
TEST(DebugInfo, ErrorLocatesSourceAndLine) {
    // The failing index sits in a loaded module and is reached through a call from main, so the
    // trace has to cross from one source to the other. x + 4 is 5, past the end of the one-element
    // vector.
    MemoryLoader loader;
    loader.files["util"] = "pub fn fail(v) {\n    let x = 1;\n    v[x + 4]\n}\n";
    auto b = build("mod util;\npub fn main() {\n    util::fail([1])\n}\n", &loader);
    ASSERT_TRUE(b->unit) << b->first_error();
    ASSERT_EQ(b->sources.size(), 2u);
    Vm vm(Context::with_std(), *b->unit);
    auto r = vm.call(hash_path({"main"}), {}, "main");
    ASSERT_FALSE(r);
    // Both entries are read below: the failing function first, then its caller.
    ASSERT_GE(r.error().trace.size(), 2u);
    const DebugEntry* inner = (*b->unit)->debug_at(r.error().trace[0].ip);
    ASSERT_NE(inner, nullptr);
    // main.rn is added first and gets index 0; the loaded util follows as 1.
    EXPECT_EQ(inner->source, 1u);
    // line_of counts from zero, so 2 is the third line of util, the one holding the index
    // expression.
    EXPECT_EQ(b->sources[1].line_of(inner->start), 2u);
    // The span is the whole index expression, without the indentation before it.
    EXPECT_EQ(b->sources[1].text().substr(inner->start, inner->end - inner->start), "v[x + 4]");
    const DebugEntry* outer = (*b->unit)->debug_at(r.error().trace[1].ip);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->source, 0u);
    // For the caller the entry leads to the line of the `util::fail` call, not to the start of
    // main.
    EXPECT_EQ(b->sources[0].line_of(outer->start), 2u);
}

}  // namespace
}  // namespace rune::testing
