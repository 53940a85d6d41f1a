// Matches over a script enum whose jump table passes the arm's own variant test, jumps that
// land on jumps, updates of a Vec's items in place, numbered reads of tuple structs and variants
// and fields read in pairs: the results, error texts and positions, budget counts (also under a
// memory limit) and slice stops of the plain instructions, on the fast paths and off them. The
// expected figures are those the code gave before any of these paths.
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

// Script source that every case in these tests calls into by function name. The functions fall
// into groups: loops over matches, in-place item updates, jumps ending on jumps, numbered reads
// and paired field reads, each with small companions that fail in one particular way. Positions
// and slice fingerprints in the tables below depend on the instructions compiled from this text,
// so an edit that looks harmless, such as an extra `let`, can change counts, error positions and
// stops together. Names must stay in step with the tables, which refer to functions by string.
constexpr const char* kMatchProgram = R"(
use std::collections::HashMap;

enum Op { Push(r), Add, Jump { to }, Pair(a, b), Stop }
enum Other { A, B }

// A register machine over every kind of variant: register updates by an immediate, by a local
// and by another register's value, and a loop test taken and not.
pub fn machine(n) {
    let code = [Op::Push(0), Op::Pair(1, 0), Op::Add, Op::Jump { to: n }, Op::Stop];
    let regs = [0, 0, 0];
    let pc = 0;
    let steps = 0;
    loop {
        steps += 1;
        match code[pc] {
            Op::Push(r) => { regs[r] += 1; pc += 1; }
            Op::Pair(a, b) => { regs[a] += regs[b]; pc += 1; }
            Op::Add => { regs[2] %= 7; regs[2] -= regs[0]; regs[2] *= 2; pc += 1; }
            Op::Jump { to } => { if regs[0] < to { pc = 0; } else { pc += 1; } }
            Op::Stop => { break; }
        }
    }
    [regs, steps]
}

// Arms whose literal, nested or guarded parts fail after the variant matched, and fall through.
pub fn subpatterns(n) {
    let t = 0;
    for i in 0..n {
        let k = i % 8;
        let v = if k == 0 { Op::Pair(0, i) } else if k == 1 { Op::Pair(i, Op::Stop) } else if k == 2 { Op::Pair(i, 1) }
            else if k == 3 { Op::Push(i) } else if k == 4 { Op::Jump { to: 5 } } else if k == 5 { Op::Jump { to: i } }
            else if k == 6 { Op::Stop } else { Other::B };
        t += match v {
            Op::Pair(0, x) => x,
            Op::Pair(x, Op::Stop) => x * 2,
            Op::Pair(x, y) if x > y + 10 => 3,
            Op::Push(x) if x % 2 == 0 => x,
            Op::Jump { to: 5 } => 100,
            Op::Jump { to } => to,
            Op::Pair(x, y) => x + y,
            _ => 7,
        };
    }
    t
}

// A catch-all with a guard before the variant arms, and values of no variant of the enum.
pub fn guarded_first(n) {
    let t = 0;
    for i in 0..n {
        let v = if i % 4 == 0 { Op::Push(i) } else if i % 4 == 1 { Op::Add } else if i % 4 == 2 { Other::A } else { i };
        t += match v { x if i % 5 == 0 => 1000, Op::Push(x) => x, Op::Add => 1, _ => 2 };
    }
    t
}

pub fn arm_error() { let v = Op::Push(1); match v { Op::Add => 0, Op::Push(x) => x + "s", _ => 1 } }
pub fn struct_arm_error() { let v = Op::Jump { to: 2.5 }; match v { Op::Add => 0, Op::Jump { to } => to % 0, _ => 1 } }

// Items updated in place: integers and floats, by immediates, locals and expressions.
pub fn updates(n) {
    let v = [0, 1.5, 10, 7, 0];
    let k = 3;
    for i in 0..n {
        v[0] += 1;
        v[1] *= 0.5;
        v[2] -= k;
        v[3] %= i + 2;
        v[(i % 2) * 2] += 2;
        v[4] /= 2;
    }
    v
}

// Each way off the fast path: errors of every step, other containers and heap items.
pub fn update_overflow() { let v = [9223372036854775807]; v[0] += 1; v }
pub fn update_underflow() { let v = [-9223372036854775807]; v[0] -= 5; v }
pub fn update_by_zero() { let v = [7]; let z = 0; v[0] %= z; v }
pub fn update_out_of_range() { let v = [1]; v[1] += 1; v }
pub fn update_negative() { let v = [1]; v[-1] += 1; v }
pub fn update_mixed() { let v = [1]; v[0] += 1.5; v }
pub fn update_float_by_int() { let v = [1.5]; v[0] *= 2; v }
pub fn update_string() { let v = ["a"]; v[0] += "b"; v[0] += `${v.len()}`; v }
pub fn update_unit_item() { let v = [()]; v[0] += 1; v }
pub fn update_borrowed() { let v = [1, 2]; for x in v { v[0] += x; } v }
pub fn update_map() { let m = HashMap::new(); m.insert("a", 1); m["a"] += 2; m["a"] }
pub fn update_object() { let o = #{a: 1}; o["a"] += 2; o.a }
pub fn update_tuple() { let t = (1, 2); t[0] += 5; t }
pub fn update_string_index() { let v = [1]; v["a"] += 1; v }
pub fn update_float_index() { let v = [1]; v[0.0] += 1; v }
pub fn update_u64_index() { let v = [1, 2]; v[1u64] += 1; v }
pub fn update_not_indexable() { let v = 5; v[0] += 1; v }
pub fn update_ends_block() { let v = [1]; v[0] += 1; }
pub fn update_value() { let v = [1]; let u = v[0] += 1; [u, v] }

// Registers that still hold Strings of the statements before.
pub fn update_dead_strings(n) {
    let v = [1, 2];
    for i in 0..n {
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; let s4 = "d"; }
        v[0] += 1;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; let s4 = "d"; }
        v[1] += i;
        "statement";
        v[0] *= 1;
    }
    v
}

// Jumps that land on jumps: the ends of arms and branches in a loop's last expression.
pub fn chains(n) {
    let t = 0;
    let i = 0;
    while i < n {
        i += 1;
        if i % 2 == 0 {
            if i % 3 == 0 { t += 1; } else { t += 2; }
        } else {
            match i % 4 { 1 => { t += 3; } _ => { t += 4; } }
        }
    }
    t
}

pub fn breaks(n) {
    let t = 0;
    loop {
        t += 1;
        if t >= n { break; } else { if t % 2 == 0 { continue; } else { t += 0; } }
    }
    t
}

// A tuple variant's items read by number, and tuple structs beside them.
struct Pt(x, y);
pub fn tuple_reads(n) {
    let t = 0;
    for i in 0..n {
        let p = Pt(i, 2);
        let o = Op::Pair(i, 3);
        t += p.0 * p.1;
        match o { Op::Pair(a, b) => { t += a + b; } _ => {} }
    }
    t
}
pub fn tuple_read_missing() { let p = Pt(1, 2); p.2 }
pub fn struct_read_by_number() { let o = Op::Jump { to: 1 }; o.0 }
pub fn moved_read() { let p = Pt(1, 2); drop(p); p.0 }

// Memory that grows in the loop, so that a limit breaks at one of its checks.
pub fn growing(n) {
    let log = [];
    let counts = [0, 0];
    for i in 0..n {
        let op = if i % 3 == 0 { Op::Push(i) } else { Op::Add };
        match op {
            Op::Push(x) => { counts[0] += 1; log.push(`${x}`); }
            Op::Add => { counts[1] += 1; }
            _ => {}
        }
    }
    [counts, log.len()]
}

enum Shape { Rect { w, h }, Dot, Line { a, b } }
struct Span { lo, hi }

// Fields read in pairs: a struct variant's pattern, and a struct's and an Object's fields, from
// one site that meets both.
pub fn field_pairs(n) {
    let shapes = [Shape::Rect { w: 2, h: 3 }, Shape::Dot, Shape::Line { a: 1, b: 4 }];
    let spans = [Span { lo: 1, hi: 5 }, #{lo: 2, hi: 7}, #{hi: 3, lo: 1}];
    let t = 0;
    for i in 0..n {
        t += match shapes[i % 3] { Shape::Rect { w, h } => w * h, Shape::Line { a, b } => b - a, _ => 1 };
        let s = spans[i % 3];
        let lo = s.lo;
        let hi = s.hi;
        t += hi * 10 - lo;
    }
    t
}
pub fn field_pair_missing() { let o = #{lo: 2}; let a = o.lo; let b = o.hi; a + b }
pub fn field_pair_first_missing() { let o = #{hi: 2}; let a = o.lo; let b = o.hi; a + b }
pub fn field_pair_not_object() { let o = 5; let a = o.lo; let b = o.hi; a + b }
pub fn field_pair_strings() { let o = #{lo: "a", hi: "b"}; let a = o.lo; let b = o.hi; a + b }
pub fn field_pair_iterated() { let o = #{lo: 1, hi: 2}; let t = 0; for e in o { let a = o.lo; let b = o.hi; t += a + b; } t }

// The copy of an index target that the step after it overwrites, in Vecs made and dropped on
// every pass.
pub fn dropped_targets(n) {
    let t = 0;
    for i in 0..n {
        let v = [i, 1, 2];
        v[0] += v[1];
        t += 1;
        t += v[0];
    }
    t
}

// Fields of two values read one after the other, and a second read of the register the first
// one wrote, which is left to the plain reads.
pub fn field_pairs_apart(n) {
    let p = Span { lo: 1, hi: 2 };
    let q = #{lo: #{lo: 5}, hi: 40};
    let t = 0;
    for i in 0..n {
        let a = p.lo;
        let b = q.hi;
        let s = q.lo;
        let r = s.lo;
        t += a + b + r;
    }
    t
}
)";

// Compiles the script afresh on each call, so a test holds its own unit and nothing is carried
// from one test to the next. The pointer can be null, which is why each caller asserts on it
// before use.
std::shared_ptr<const Unit> match_program() { return compile_text("match.rn", kMatchProgram); }

// The totals can be worked out by hand, which tells a wrong figure from a wrong interpreter.
// `machine(30)` makes 30 rounds of four steps and one last step for `Stop`, so 121 steps; register
// 0 ends at 30 and register 1 at 1 + 2 + ... + 30 = 465. `guarded_first(40)` gets 8000 from the
// eight multiples of 5, 160 from the remaining `Push` values, 8 from `Add` and 32 from the sixteen
// values that reach `_`, which makes 8200.
TEST(FuseMatch, SequencesKeepResultsErrorsAndCounts) {
    // A row holds the function, its argument (-1 where the function takes none), the result or
    // error text, the instructions counted, the position of the error (0 for a run that completes)
    // and, in some rows, a memory limit in bytes. The failing instruction is counted too:
    // `update_overflow` stops at position 5 after 6 instructions, while `arm_error` jumps over an
    // arm and so reaches position 12 after only 9. `growing` counts 1433 without a limit and 1440
    // under one of 100000, so these two figures must not be made equal.
    const ExpectedCount cases[] = {
        {"machine", 30, "[[30, 465, -66], 121]", 2849, 0},
        {"subpatterns", 40, "1078", 1593, 0},
        {"guarded_first", 40, "8200", 1305, 0},
        {"arm_error", -1, "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::string::String`", 9, 12},
        {"struct_arm_error", -1, "error: Unsupported binary operation `REM` on `::std::f64` and `::std::i64`", 8, 11},
        {"updates", 30, "[60, 1.3969838619232178e-9, -50, 1, 0]", 1333, 0},
        {"update_overflow", -1, "error: Numerical overflow", 6, 5},
        {"update_underflow", -1, "error: Numerical underflow", 6, 5},
        {"update_by_zero", -1, "error: Division by zero", 6, 5},
        {"update_out_of_range", -1, "error: Type `::std::vec::Vec` missing integer index `1`", 5, 4},
        {"update_negative", -1, "error: Failed to convert value `-1` to integer `usize`", 5, 4},
        {"update_mixed", -1, "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`", 6, 5},
        {"update_float_by_int", -1, "error: Unsupported binary operation `MUL_ASSIGN` on `::std::f64` and `::std::i64`", 6, 5},
        {"update_string", -1, "[\"ab1\"]", 19, 0},
        {"update_unit_item", -1, "error: Unsupported binary operation `ADD_ASSIGN` on `::std::tuple::Tuple` and `::std::i64`", 6, 5},
        {"update_borrowed", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 9, 8},
        {"update_map", -1, "3", 14, 0},
        {"update_object", -1, "3", 10, 0},
        {"update_tuple", -1, "(6, 2)", 11, 0},
        {"update_string_index", -1, "error: The index get operation `::std::vec::Vec[::std::string::String]` is not supported", 5, 4},
        {"update_float_index", -1, "error: The index get operation `::std::vec::Vec[::std::f64]` is not supported", 5, 4},
        {"update_u64_index", -1, "[1, 3]", 11, 0},
        {"update_not_indexable", -1, "error: The index get operation `::std::i64[::std::i64]` is not supported", 4, 3},
        {"update_ends_block", -1, "()", 10, 0},
        {"update_value", -1, "[(), [2]]", 12, 0},
        {"update_dead_strings", 5, "[6, 12]", 174, 0},
        {"chains", 40, "104", 812, 0},
        {"breaks", 40, "40", 519, 0},
        {"tuple_reads", 30, "1395", 787, 0},
        {"tuple_read_missing", -1, "error: Type `Pt` missing integer index `2`", 4, 3},
        {"struct_read_by_number", -1, "error: Type `Op::Jump` missing integer index `0`", 3, 2},
        {"moved_read", -1, "error: Cannot read, value has snapshot M-000000 and is not available for reading", 6, 5},
        {"growing", 60, "[[20, 40], 20]", 1433, 0},
        {"field_pairs", 30, "1560", 795, 0},
        {"field_pair_missing", -1, "error: Missing field `hi` on `::std::object::Object`", 4, 3},
        {"field_pair_first_missing", -1, "error: Missing field `lo` on `::std::object::Object`", 3, 2},
        {"field_pair_not_object", -1, "error: Field `lo` not available on `::std::i64`", 2, 1},
        {"field_pair_strings", -1, "\"ab\"", 7, 0},
        {"field_pair_iterated", -1, "6", 25, 0},
        {"machine", 30, "[[30, 465, -66], 121]", 2849, 0, 100000},
        {"machine", 30, "error: Out of memory: script values exceeded the limit of `540` bytes", 21, 21, 540},
        {"updates", 30, "[60, 1.3969838619232178e-9, -50, 1, 0]", 1333, 0, 100000},
        {"growing", 60, "[[20, 40], 20]", 1440, 0, 100000},
        {"growing", 60, "error: Out of memory: script values exceeded the limit of `1340` bytes", 1041, 34, 1340},
        {"update_dead_strings", 50, "[51, 1227]", 1659, 0, 1000},
        {"field_pairs", 30, "1560", 795, 0, 100000},
        {"dropped_targets", 200, "20300", 4807, 0},
        {"dropped_targets", 200, "20300", 4807, 0, 3000},
        {"field_pairs_apart", 20, "920", 274, 0},
    };
    // One unit serves all the rows, the failing ones included. A row must therefore not depend on
    // what an earlier one ran, and rows can be added or moved freely.
    auto unit = match_program();
    // A fatal check, because a script that does not compile would otherwise fail again in each row
    // and hide the real cause.
    ASSERT_TRUE(unit);
    // The last argument is far above the largest count in the table, 4807 for `dropped_targets`,
    // so a new row with a much longer loop should be compared with it first.
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

// Each fused form is in the code, so that its fast path and its ways off it are what the cases run.
TEST(FuseMatch, TheSequencesAreFused) {
    // The instructions are only inspected here and nothing is run. Without this test the tables
    // above could pass on plain instructions alone, since a fused form gives the same results and
    // counts as the sequence it replaces.
    auto unit = match_program();
    ASSERT_TRUE(unit);
    // The search covers the code of the whole unit and is content with one occurrence, so it does
    // not tell which function holds the fused form. If a change to the compiler stops fusing in
    // `chains` but still fuses in `breaks`, this loop stays green. The check does not abort on a
    // miss, so one run names each operation that is absent.
    for (Op op : {Op::JumpJump, Op::ClearJumpJump, Op::IndexUpdate, Op::IndexUpdateImm, Op::GetFields})
        EXPECT_TRUE(std::any_of(unit->code.begin(), unit->code.end(), [&](const Instruction& in) { return in.op == op; }))
            << op_name(op);
    // The variant test that a jump table makes needless is not an operation of its own but a flag
    // on the table's targets, so it cannot be found by the search above and is counted separately.
    size_t passing = 0;
    // Adds up the flagged targets over the tables of all matches in the unit. A target without the
    // flag is no error in itself, so the sum is taken before anything is checked. `count_if`
    // returns a signed number that is never below zero, and the cast only brings it to the type of
    // the sum.
    for (const VariantSwitch& sw : unit->variant_switches)
        passing += static_cast<size_t>(std::count_if(sw.targets.begin(), sw.targets.end(),
                                                     [](const VariantSwitch::Target& t) { return t.passes_test; }));
    // One flagged target anywhere is enough. The exact number is left open so that another match
    // or enum in the script does not break this test. The literal is unsigned like the sum, which
    // keeps the comparison between operands of the same signedness.
    EXPECT_GT(passing, 0u);
}

// Slices of 3, 7 and 997 instructions stop where they stopped before, with the same budget left.
TEST(FuseMatch, SlicesStopWhereTheyDid) {
    // A row holds the function, its argument, the slice size, the number of slices, the budget
    // left at the end, a fingerprint of the stops and the result. Slices times size, less what is
    // left, equals the count in the first test's table: `machine(30)` gives 949 * 3 + 2, 407 * 7 -
    // 0 and 3 * 997 - 142, each 2849. A negative figure means that the last slice ran past its
    // budget, as in `growing(60)` with 476 * 3 + 5 = 1433. When a row changes, this sum shows
    // whether the count moved or only the places where slices stop.
    const ExpectedSlices cases[] = {
        {"machine", 30, 3, 949u, -2, 0x2e96e2595cafd969ull, "[[30, 465, -66], 121]"},
        {"machine", 30, 7, 407u, 0, 0x249e18c466e87cd3ull, "[[30, 465, -66], 121]"},
        {"machine", 30, 997, 3u, 142, 0xb2eb44368edc3952ull, "[[30, 465, -66], 121]"},
        {"subpatterns", 40, 3, 530u, -3, 0x516860a9a716cc44ull, "1078"},
        {"subpatterns", 40, 7, 228u, 3, 0x024afc98575813daull, "1078"},
        {"subpatterns", 40, 997, 2u, 401, 0xd3778045d700acdfull, "1078"},
        {"guarded_first", 40, 3, 434u, -3, 0x0e7b2180fcb8df2bull, "8200"},
        {"guarded_first", 40, 7, 186u, -3, 0x98f26364e6428c7eull, "8200"},
        {"guarded_first", 40, 997, 2u, 689, 0xb6115e33bec3604cull, "8200"},
        {"updates", 30, 3, 444u, -1, 0xdac4116431f86bdaull, "[60, 1.3969838619232178e-9, -50, 1, 0]"},
        {"updates", 30, 7, 190u, -3, 0x20899b137405ebc4ull, "[60, 1.3969838619232178e-9, -50, 1, 0]"},
        {"updates", 30, 997, 2u, 661, 0x34ff73e541b303ecull, "[60, 1.3969838619232178e-9, -50, 1, 0]"},
        {"update_dead_strings", 5, 3, 57u, -3, 0xf5e324d9ddc8d3ccull, "[6, 12]"},
        {"update_dead_strings", 5, 7, 25u, 1, 0x47e70c35b4cc2be8ull, "[6, 12]"},
        {"update_dead_strings", 5, 997, 1u, 823, 0x9a662800c543c3aaull, "[6, 12]"},
        {"chains", 40, 3, 270u, -2, 0x3dcf91d8c63d346cull, "104"},
        {"chains", 40, 7, 116u, 0, 0x88c0db496d7df58full, "104"},
        {"chains", 40, 997, 1u, 185, 0x9a689a00c547eb60ull, "104"},
        {"breaks", 40, 3, 173u, 0, 0x55bd50ddfe4147c3ull, "40"},
        {"breaks", 40, 7, 74u, -1, 0xe0bc2d44d6064d72ull, "40"},
        {"breaks", 40, 997, 1u, 478, 0x9a67c100c5467aa5ull, "40"},
        {"tuple_reads", 30, 3, 262u, -1, 0x74dde1766e014b0cull, "1395"},
        {"tuple_reads", 30, 7, 112u, -3, 0x8e6939e57f67ef75ull, "1395"},
        {"tuple_reads", 30, 997, 1u, 210, 0x9a68c500c5483471ull, "1395"},
        {"growing", 60, 3, 476u, -5, 0x3c6e971e8815344full, "[[20, 40], 20]"},
        {"growing", 60, 7, 204u, -5, 0x1cbe367d2e169677ull, "[[20, 40], 20]"},
        {"growing", 60, 997, 2u, 561, 0xc0928dca04feb874ull, "[[20, 40], 20]"},
        {"field_pairs", 30, 3, 264u, -3, 0x4da0fb08868cde3cull, "1560"},
        {"field_pairs", 30, 7, 114u, 3, 0xac8e80bdc2844f7dull, "1560"},
        {"field_pairs", 30, 997, 1u, 202, 0x9a68cd00c5484209ull, "1560"},
        {"dropped_targets", 200, 3, 1602u, -1, 0x197c880ab44cb43dull, "20300"},
        {"dropped_targets", 200, 7, 687u, 2, 0x8ede97a818413269ull, "20300"},
        {"dropped_targets", 200, 997, 5u, 178, 0xbe5f7122bafa21a1ull, "20300"},
        {"field_pairs_apart", 20, 3, 91u, -1, 0x86072282e775aa52ull, "920"},
        {"field_pairs_apart", 20, 7, 39u, -1, 0x5338df49826da852ull, "920"},
        {"field_pairs_apart", 20, 997, 1u, 723, 0x9a66c400c544ccbeull, "920"},
    };
    // The fingerprints were taken from this exact script, and they can change even when results
    // and counts do not, for instance when code is laid out in another order.
    auto unit = match_program();
    ASSERT_TRUE(unit);
    // Small slices put a stop inside or next to nearly every sequence, while 997 lets loops run
    // long between stops. A form that is right when run through can still go wrong when it must
    // stop partway, and the small sizes are there to show that.
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
