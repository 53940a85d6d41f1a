// Superinstructions: a fused sequence gives the results, the errors (with their positions)
// and the budget counts of the instructions it stands for, on its fast paths and off them.
// The expected counts and positions are those the code gave before any sequence was fused.
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

// Every fused sequence, in an n-body step over structs and over Objects, over integers, and
// in one function per way off a fast path.
constexpr const char* kFuseProgram = R"(
struct Body { x, vx, m }

fn step(bodies, dt) {
    let n = bodies.len();
    let i = 0;
    while i < n {
        let b = bodies[i];
        let j = i + 1;
        while j < n {
            let c = bodies[j];
            let d = b.x - c.x;
            let s = b.x + c.x;
            let p = b.m * c.m;
            let d2 = d * d + s;
            let mag = dt / (d2 * d2.abs().sqrt());
            let bm = b.m * mag;
            b.vx -= d * bm;
            c.vx += d * bm;
            j += 1;
        }
        i += 1;
    }
    for b in bodies { b.x += dt * b.vx; }
}

fn run(bodies, n) {
    for k in 0..n { step(bodies, 0.01); }
    let e = 0.0;
    for b in bodies { e += b.x * b.m + b.vx; }
    e
}

pub fn structs(n) {
    run([Body { x: 1.0, vx: 0.5, m: 2.0 }, Body { x: 3.0, vx: -0.25, m: 1.5 }, Body { x: -2.0, vx: 0.0, m: 0.5 }], n)
}

pub fn objects(n) {
    run([#{x: 1.0, vx: 0.5, m: 2.0}, #{x: 3.0, vx: -0.25, m: 1.5}, #{x: -2.0, vx: 0.0, m: 0.5}], n)
}

pub fn ints(n) {
    let a = Body { x: 7, vx: 1, m: 3 };
    let b = #{x: 2, vx: 5, m: 4};
    let t = 0;
    while t < n {
        let d = a.x - b.x;
        let p = a.m * b.m;
        a.vx += d * p;
        b.vx -= d * 2;
        t += 1;
    }
    a.vx + b.vx
}

pub fn missing_field() { let a = Body { x: 1.0, vx: 0.0, m: 1.0 }; let b = #{x: 1.0}; a.m - b.m }
pub fn mixed_kinds() { let a = Body { x: 1.0, vx: 0.0, m: 1 }; let b = Body { x: 1.0, vx: 0.0, m: 2.5 }; a.m * b.m }
pub fn product_overflow() { let a = Body { x: 0, vx: 0, m: 0 }; let k = 4611686018427387904; a.vx += k * 2; a.vx }
pub fn field_overflow() { let a = Body { x: 0, vx: 9223372036854775807, m: 0 }; let k = 1; a.vx += k * 1; a.vx }
pub fn counter_overflow() { let j = 9223372036854775807; j += 1; j }
pub fn sqrt_of_int() { let x = 4; x.sqrt() }
pub fn sqrt_of_float() { let x = 2.25; x.sqrt() }
pub fn product_on_string() { let a = #{m: "s"}; let k = 2; a.m * k }
pub fn division_by_zero() { let a = 4; let b = 0; let c = 1; c / (a * b) }
)";

// Method calls on struct values (the receiver copied and called from one fused slot), `||`
// tests and remainders with a literal, and methods ending in a statement: one site meeting
// receivers of several types, methods of the wrong arity, natives on a borrowed receiver, and
// every left side the literal forms do not take themselves.
constexpr const char* kMethods = R"(
struct A { n }
struct B { n }

impl A {
    fn get(self) { self.n }
    fn bump(self) { self.n += 1; }
    fn add(self, k) { self.n += k; }
    fn scaled(self, k) { self.n * k }
    fn outside(self) { self.n > 10 || self.n < -10 }
    fn deep(self) { self.deep() }
}

impl B {
    fn get(self) { self.n * 10 }
    fn len(self) { 100 }
    fn scaled(self) { self.n }
}

pub fn mixed(n) {
    let xs = [A { n: 1 }, B { n: 2 }, A { n: 3 }];
    let t = 0;
    for i in 0..n {
        let x = xs[i % 3];
        t += x.get();
        if x.get() >= 20 { t += 1; }
    }
    t
}

pub fn units(n) {
    let a = A { n: -12 };
    let t = 0;
    for i in 0..n {
        a.bump();
        a.add(i % 4);
        if a.outside() { t += 1; }
    }
    t * 1000 + a.n
}

pub fn lengths() {
    let xs = [B { n: 1 }, [1, 2, 3], "héllo", B { n: 2 }, #{a: 1}];
    let t = 0;
    for x in xs { t += x.len(); }
    t
}

pub fn compares() {
    let t = 0;
    for x in [-2, -1, 0, 1, 2] {
        if x < 0 { t += 1; }
        if x <= 0 { t += 10; }
        if x > 1 { t += 100; }
        if x >= 1 { t += 1000; }
    }
    t
}

pub fn remainders() {
    let t = 0;
    for x in [-7, -1, 0, 5, 9223372036854775807, -9223372036854775808] { t += x % 4 + x % -3; }
    t
}

pub fn statement_end() { let a = A { n: 1 }; a.bump(); }
pub fn too_deep() { let a = A { n: 0 }; a.deep() }
pub fn inline_receiver() { let k = 5; k.get() }
pub fn too_few() { let a = A { n: 1 }; a.add() }
pub fn other_type_arity() { let xs = [A { n: 1 }, B { n: 2 }]; let t = 0; for x in xs { t += x.scaled(); } t }
pub fn borrowed() { let v = [1, 2]; for x in v { v.clear(); } v }
pub fn compare_string() { let s = "a"; s > 1 }
pub fn compare_float() { let x = 1.5; x >= 1.0 }
pub fn compare_int_float() { let x = 1.5; x >= 1 }
pub fn compare_nan() { let x = 0.0 / 0.0; x < 0.0 }
pub fn rem_zero() { let x = 5; x % 0 }
pub fn rem_overflow() { let x = -9223372036854775808; x % -1 }
pub fn rem_float() { let x = 7.5; x % 2 }
)";

// Without an argument this compiles the numeric script, and with `kMethods` the one on method
// calls and literals. Both units get the same file name but are separate, so positions in one say
// nothing about the other.
std::shared_ptr<const Unit> fuse_program(const char* text = kFuseProgram) { return compile_text("fuse.rn", text); }

void expect_cases(const std::shared_ptr<const Unit>& unit, std::initializer_list<ExpectedCount> cases) {
    // A fatal check returns from this helper only, and its caller carries on. A test that uses the
    // unit itself must therefore check it as well, as the method test below does before it reads
    // the code.
    ASSERT_TRUE(unit);
    // The limit has to stay above the longest row, `too_deep`, which counts 200002 instructions
    // before the call depth ends it.
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 1'000'000);
}

// `structs` and `objects` run the same functions on the same numbers, so they must agree in result
// and count whichever kind of value holds the fields. For `ints(40)`, `d` is 5 and `p` is 12:
// `a.vx` becomes 1 + 40 * 60 = 2401, `b.vx` becomes 5 - 40 * 10 = -395, and the sum is 2006.
TEST(Fuse, SequencesKeepResultsErrorsAndCounts) {
    // The two overflow rows fail in different halves of `a.vx += k * ...`. In `product_overflow`
    // the product 2^62 * 2 is already too large, at position 6, while in `field_overflow` the
    // product is 1 and the addition fails one instruction later, at 7. A fused form has to keep
    // these two positions apart.
    expect_cases(fuse_program(), {
        {"structs", 30, "5.921296535253044", 4886, 0},
        {"objects", 30, "5.921296535253044", 4886, 0},
        {"ints", 40, "2006", 775, 0},
        {"missing_field", -1, "error: Missing field `m` on `::std::object::Object`", 8, 7},
        {"mixed_kinds", -1, "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`", 11, 10},
        {"product_overflow", -1, "error: Numerical overflow", 7, 6},
        {"field_overflow", -1, "error: Numerical overflow", 8, 7},
        {"counter_overflow", -1, "error: Numerical overflow", 3, 2},
        {"sqrt_of_int", -1, "error: Missing instance function `sqrt` for `::std::i64`", 3, 2},
        {"sqrt_of_float", -1, "1.5", 4, 0},
        {"product_on_string", -1, "error: Unsupported binary operation `MUL` on `::std::string::String` and `::std::i64`", 5, 4},
        {"division_by_zero", -1, "error: Division by zero", 5, 4},
    });
}

// Some totals by hand: `mixed` adds 1, 20 + 1 and 3 over three passes, so 25 * 10 = 250 for 30.
// `compares` gets 11 from each of -2 and -1, 10 from 0, 1000 from 1 and 1100 from 2, together
// 2132. In `lengths` the string "héllo" counts 6, its length in UTF-8 bytes, next to 100, 3, 100
// and 1.
TEST(Fuse, MethodCallsAndLiteralOperandsKeepResultsErrorsAndCounts) {
    auto unit = fuse_program(kMethods);
    // Needed before the loop below, which reads the unit's code directly.
    ASSERT_TRUE(unit);
    // Each fused form is in the code, so its fast path and its ways off it are what runs.
    for (Op op : {Op::MoveCallMethod, Op::CompareImm, Op::CompareImmJump, Op::RemByImm, Op::ClearReturn})
        EXPECT_TRUE(std::any_of(unit->code.begin(), unit->code.end(), [&](const Instruction& in) { return in.op == op; }))
            << op_name(op);
    // The argument numbers in the arity errors include the receiver: `a.add()` passes 1 where 2
    // are expected. In `other_type_arity` the first receiver is an `A`, whose `scaled` needs one
    // more argument, so the call fails before the `B` that would accept it is reached.
    expect_cases(unit, {
        {"mixed", 30, "250", 724, 0},
        {"units", 30, "22061", 967, 0},
        {"lengths", -1, "210", 57, 0},
        {"compares", -1, "2132", 129, 0},
        {"remainders", -1, "-1", 73, 0},
        {"statement_end", -1, "()", 11, 0},
        {"too_deep", -1, "error: Stack overflow: the call depth exceeded `100000`", 200002, 96},
        {"inline_receiver", -1, "error: Missing instance function `get` for `::std::i64`", 3, 2},
        {"too_few", -1, "error: Wrong number of arguments 1, expected 2", 4, 3},
        {"other_type_arity", -1, "error: Wrong number of arguments 1, expected 2", 10, 9},
        {"borrowed", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 7, 6},
        {"compare_string", -1, "error: Expected type `::std::string::String` but found `::std::i64`", 3, 2},
        {"compare_float", -1, "true", 4, 0},
        {"compare_int_float", -1, "error: Unsupported binary operation `PARTIAL_CMP` on `::std::f64` and `::std::i64`", 3, 2},
        {"compare_nan", -1, "false", 6, 0},
        {"rem_zero", -1, "error: Division by zero", 3, 2},
        {"rem_overflow", -1, "error: Numerical overflow", 3, 2},
        {"rem_float", -1, "error: Unsupported binary operation `REM` on `::std::f64` and `::std::i64`", 3, 2},
    });
}

// Slices of 997 instructions stop where they stopped before fusing, with the same budget left.
TEST(Fuse, SlicesStopWhereTheyDid) {
    auto unit = fuse_program();
    ASSERT_TRUE(unit);
    // Both functions share one set of figures, fingerprint included. Everything outside the 161
    // instructions of each pass comes to 56 (4886 = 30 * 161 + 56), so the first stop, near 997,
    // already lies in the code that both call.
    for (const char* fn : {"structs", "objects"}) {
        Sliced run = run_sliced(unit, fn, {Value::i64(300)}, 997);
        // Fatal, because the figures of a run that did not complete would only add misleading
        // failures. The result value is not compared in this test.
        ASSERT_EQ(run.status, Status::Complete) << fn;
        EXPECT_EQ(run.slices, 49u) << fn;
        EXPECT_EQ(run.left, 497) << fn;
        EXPECT_EQ(run.stops, 0x26a9712289deb756ull) << fn;
    }
    auto methods = fuse_program(kMethods);
    ASSERT_TRUE(methods);
    // These two functions differ in their figures, so each needs a row of its own, unlike the pair
    // above.
    struct Expected {
        const char* fn;
        uint64_t slices;
        int64_t left;
        uint64_t stops;
    };
    // With 3000 passes `mixed` spends 72 * 997 - 770 = 71014 instructions. That is 71 for every
    // three passes and 14 besides, the same rate as the 724 counted for 30 passes.
    for (const Expected& x : {Expected{"mixed", 72, 770, 0x91d403ae11219be2ull}, Expected{"units", 97, 702, 0x77a38717f4aab8d9ull}}) {
        Sliced run = run_sliced(methods, x.fn, {Value::i64(3000)}, 997);
        ASSERT_EQ(run.status, Status::Complete) << x.fn;
        EXPECT_EQ(run.slices, x.slices) << x.fn;
        EXPECT_EQ(run.left, x.left) << x.fn;
        EXPECT_EQ(run.stops, x.stops) << x.fn;
    }
}

}  // namespace
}  // namespace rune::testing
