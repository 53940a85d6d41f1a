// Calls of function values: closures (whose captures are copied into each call), plain
// functions and natives, and the closures whose body is one arithmetic op, which a call works
// out without a frame. Every result, error, position and budget count here is the one the VM
// gave while every such call still entered its frame.
#include <algorithm>

#include "compiled.h"

#include "rune/memory.h"

namespace rune::testing {
namespace {

constexpr const char* kClosuresProgram = R"(
struct Counter { n }

impl Counter {
    fn add(self, k) { self.n += k; }
}

fn twice(x) { x * 2 }

fn halve(x) { let h = x / 2; h }

// One CallValue site for every callee below.
fn apply(f, x) { f(x) }

pub fn loop_calls(n) {
    let c = Counter { n: 0 };
    let step = 3;
    let f = |x| x % step;
    for i in 0..n {
        c.add(f(i));
    }
    c.n
}

pub fn replaced(n) {
    let k = 2;
    let s = 0;
    for i in 0..n {
        let fs = [|x| x * k, |x| { let y = x + 1; y * 3 }, twice, halve, |x| x - k, |x| x % k];
        for f in fs { s += apply(f, i); }
    }
    s
}

pub fn floats() { let h = 0.5; let f = |x| x * h; f(3.0) + f(1.0) }
pub fn two_args() { let f = |a, b| a - b; f(10, 4) }
pub fn fn_value() { let f = twice; f(21) }
pub fn strings() { let s = "b"; let f = |x| x + s; f("a") }
pub fn taken_at_creation() { let step = 3; let f = |x| x % step; step = 5; f(7) }
pub fn shared_capture() { let v = []; let f = |x| v.push(x); f(1); f(2); v }
pub fn copied_capture() { let n = 0; let inc = || { n += 1; n }; [inc(), inc(), n] }
pub fn unused_iterator() { let v = [1, 2]; let f = |x, it| x + 1; let r = [0, f(1, v.iter())]; v.push(3); [r, v.len()] }
pub fn division_by_zero() { let z = 0; let f = |x| x / z; f(1) }
pub fn overflow() { let f = |x| x + 1; f(9223372036854775807) }
pub fn mixed_kinds() { let f = |x| x + 1; f(1.5) }
pub fn wrong_arity() { let f = |x| x + 1; f(1, 2) }
pub fn not_callable() { let f = 5; f(1) }
pub fn native_value() { let f = std::cmp::max; f(3, 9) }
pub fn deep(n) { if n == 0 { let f = |x| x + 1; f(0) } else { deep(n - 1) } }
pub fn breach() { let f = |x| x + 1; let v = [1, 2, 3, 4]; f(1) }
)";

std::shared_ptr<const Unit> closures_program() { return compile_text("closures.rn", kClosuresProgram); }

// Only the closures of one op on their arguments and captures skip the frame.
TEST(ClosureCalls, OneOpBodiesAreKnown) {
    auto unit = closures_program();
    ASSERT_TRUE(unit);
    auto arith_body = [&](std::string_view path) {
        for (const FunctionInfo& f : unit->functions)
            if (f.path_text() == path) return f.arith_body;
        ADD_FAILURE() << path;
        return false;
    };
    EXPECT_TRUE(arith_body("loop_calls::$closure0"));       // x % step
    EXPECT_TRUE(arith_body("replaced::$closure0"));         // x * k
    EXPECT_FALSE(arith_body("replaced::$closure1"));        // { let y = x + 1; y * 3 }
    EXPECT_TRUE(arith_body("unused_iterator::$closure0"));  // x + 1
    EXPECT_FALSE(arith_body("shared_capture::$closure0"));  // v.push(x)
    EXPECT_FALSE(arith_body("twice"));                      // x * 2 loads its constant first
}

TEST(ClosureCalls, ResultsErrorsAndCounts) {
    const ExpectedCall cases[] = {
        {"loop_calls", 300, "300", 4811},
        {"replaced", 40, "6680", 4248},
        {"floats", -1, "2.0", 15},
        {"two_args", -1, "6", 8},
        {"fn_value", -1, "42", 8},
        {"strings", -1, "\"ab\"", 9},
        {"taken_at_creation", -1, "1", 11},
        {"shared_capture", -1, "[1, 2]", 19},
        {"copied_capture", -1, "[1, 1, 0]", 20},
        // The iterator passed and never used is released as the return would release it, so
        // the push after the call may write.
        {"unused_iterator", -1, "[[0, 2], 3]", 21},
        {"native_value", -1, "9", 6},
        // The innermost call's block ends in a value and lets go of its closure after it: one slot.
        {"deep", 50, "1", 312},
        {"deep", 99'998, "1", 600'000},
        {"division_by_zero", -1, "error: Division by zero", 7, "division_by_zero::$closure0", 0, 2},
        {"overflow", -1, "error: Numerical overflow", 5, "overflow::$closure0", 0, 2},
        {"mixed_kinds", -1, "error: Unsupported binary operation `ADD` on `::std::f64` and `::std::i64`", 5,
         "mixed_kinds::$closure0", 0, 2},
        {"wrong_arity", -1, "error: Wrong number of arguments 2, expected 1", 5, "wrong_arity", 4, 1},
        {"not_callable", -1, "error: Type `::std::i64` cannot be called since it's not a function", 4, "not_callable", 3, 1},
        {"deep", 99'999, "error: Stack overflow: the call depth exceeded `100000`", 500'002, "deep", 6, 100'000},
    };
    auto unit = closures_program();
    ASSERT_TRUE(unit);
    for (const ExpectedCall& c : cases) expect_call(unit, c);
}

// A closure of another unit is refused at the call, even one whose body a call works out.
TEST(ClosureCalls, ClosuresOfAnotherUnitAreRefused) {
    auto other = compile_text("other.rn", "pub fn get() { let k = 1; |x| x + k }");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->functions[0].arith_body);
    Outcome made = run(other, "get");
    ASSERT_FALSE(made.error);
    auto unit = closures_program();
    ASSERT_TRUE(unit);
    Vm vm(Context::with_std(), unit);
    auto r = vm.call(hash_path({"apply"}), {made.value, Value::i64(1)}, "apply");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.ends_with("` belongs to another unit")) << r.error().message;
}

// A memory breach is raised at the next call as before: in the closure's frame.
TEST(ClosureCalls, MemoryBreachStopsAtTheCall) {
    auto unit = closures_program();
    ASSERT_TRUE(unit);
    expect_breach(unit, {"breach", "2", 12, "breach::$closure0", 9});
}

// Slices stop where they stopped when every call entered its frame: a slice of one instruction
// stops at each closure's entry, so the call that would work the body out enters it instead.
TEST(ClosureCalls, SlicesStopWhereTheyDid) {
    auto unit = closures_program();
    ASSERT_TRUE(unit);
    const ExpectedSlices cases[] = {
        {"loop_calls", 300, 1, 4808, -3, 0xa77eeae624deeb24ull},
        {"loop_calls", 300, 997, 5, 174, 0x2fef09909ec80a09ull},
        {"replaced", 40, 1, 4245, -3, 0x3c07436a0e5ec4bcull},
        {"replaced", 40, 997, 5, 737, 0x27a5b4723ebfa121ull},
        {"floats", -1, 1, 12, -3, 0xcb83dee727cf05e3ull},
        {"unused_iterator", -1, 1, 11, -10, 0xd26b4d7d393c0615ull},
        {"division_by_zero", -1, 1, 7, 0, 0x4b4fcfda9686538bull},
    };
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

// `f(x)` of a local function value on a local argument: the two copies and the call run from
// one dispatch, and each then does what it did on its own (errors at the call's position).
constexpr const char* kLocalCalls = R"(
fn twice(x) { x * 2 }

pub fn summed(n) { let k = 3; let f = |x| x % k; let s = 0; for i in 0..n { s += f(i); } s }
pub fn framed() { let f = |x| { let y = x + 1; y * 2 }; let x = 1; f(x) }
pub fn plain() { let f = twice; let x = 21; f(x) }
pub fn native() { let f = std::clone; let x = [1]; let y = f(x); y.push(2); [x, y] }
pub fn not_callable() { let f = 5; let x = 1; f(x) }
pub fn wrong_arity() { let f = |a, b| a + b; let x = 1; f(x) }
pub fn division_by_zero() { let z = 0; let f = |x| x / z; let x = 1; f(x) }
pub fn two_args() { let f = |a, b| a - b; let x = 10; let y = 4; f(x, y) }
)";

TEST(ClosureCalls, LocalCallsKeepResultsErrorsAndCounts) {
    auto unit = compile_text("local_calls.rn", kLocalCalls);
    ASSERT_TRUE(unit);
    for (const FunctionInfo& f : unit->functions) {
        const auto first = unit->code.begin() + f.entry, last = unit->code.begin() + f.end;
        const bool calls_local = f.path.size() == 1 && f.path[0] != "twice" && f.path[0] != "two_args";
        EXPECT_EQ(std::count_if(first, last, [](const Instruction& in) { return in.op == Op::MoveCallValue; }),
                  calls_local ? 1 : 0)
            << f.path_text();
    }
    const ExpectedCall cases[] = {
        {"summed", 300, "300", 3610},
        {"framed", -1, "4", 10},
        {"plain", -1, "42", 9},
        {"native", -1, "[[1], [1, 2]]", 13},
        {"not_callable", -1, "error: Type `::std::i64` cannot be called since it's not a function", 5, "not_callable", 4, 1},
        {"wrong_arity", -1, "error: Wrong number of arguments 1, expected 2", 5, "wrong_arity", 4, 1},
        {"division_by_zero", -1, "error: Division by zero", 8, "division_by_zero::$closure0", 0, 2},
        {"two_args", -1, "6", 10},
    };
    for (const ExpectedCall& c : cases) expect_call(unit, c);
    for (const ExpectedSlices& c : {ExpectedSlices{"summed", 300, 1, 3607, -3, 0x9f786f3aecd375dcull},
                                    ExpectedSlices{"summed", 300, 7, 516, 2, 0xaf3bc82ecea43ce1ull},
                                    ExpectedSlices{"framed", -1, 1, 6, -4, 0x67ed8556e992f99aull},
                                    ExpectedSlices{"division_by_zero", -1, 1, 8, 0, 0x4c2ec0df344cd703ull}})
        expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
