// Values handed on without a count where their source dies (Take): a pattern's items bound to
// names, a value made for an assignment, a block's own local as its value; and self-contained
// natives called on a local or a field receiver where it is, with no copy counted in and out
// (MoveCallMethod, FieldCallMethod). Each stands for the ops it replaces, in their slots, so
// results, errors and their positions, budget counts under a memory limit and stops in slices
// of 3, 7 and 997 instructions are all those of the code before them; and the value taken is
// not also left where it was (a String bound out of a tuple and changed is the tuple's).
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

constexpr const char* kMovesProgram = R"(
struct Pair { key, items }

fn made(i) { let t = (i, [i, `${i}`]); t }

pub fn pattern_items(n) {
    let v = [];
    for i in 0..n { v.push((`k${i % 3}`, [i])); }
    let s = 0;
    for i in 0..n {
        let (k, items) = v[i];
        if k == "k1" { s += items[0]; }
        match made(i) { (a, b) => { s += a + b.len(); } }
        let Pair { key, items: got } = Pair { key: k, items };
        s += key.len() + got.len();
    }
    s
}

pub fn assigned(n) {
    let heap = [];
    for i in 0..n { heap.push((n - i, [i])); }
    let j = 0;
    while j + 1 < heap.len() {
        heap[j] = heap[j + 1];
        j += 1;
    }
    let last = ();
    last = if n > 0 { heap[0] } else { (0, []) };
    [heap.len(), last.0, heap[n - 1].0, heap[n - 2].1]
}

pub fn taken_not_copied() {
    let v = [("ab", 1)];
    let (s, n) = v[0];
    s.push_str("c");
    let w = [];
    w.push(made(n));
    let t = w[0];
    t.1.push(0);
    [s, v[0].0, made(2), w[0]]
}

// Self-contained natives on a local receiver alone, called on the local's own slot.
pub fn receivers(n) {
    let v = [];
    let s = 0;
    let text = "ab";
    for i in 0..n {
        v.push(i);
        let o = Some(v);
        s += v.len() + text.len() + o.unwrap().len();
        if v.is_empty() { s = -1; }
    }
    [s, v.len(), text]
}
pub fn unwrap_none() { let o = Some(1); let t = 0; for i in 0..3 { t += o.unwrap(); o = None; } t }

pub fn set_out_of_range() { let v = [1]; v[3] = (1, [2]); }
pub fn set_while_iterated() { let v = [(1, [1])]; for x in v { v[0] = (2, [2]); } }
pub fn pattern_mismatch() { let (a, b) = made(1); let (c, d) = (1, [2], 3); a }

// The same on a field where it is (`p.tokens.len()`), beside a read of another field.
struct Parser { tokens, at }
pub fn field_receivers(n) {
    let p = Parser { tokens: [], at: 0 };
    let s = 0;
    for i in 0..n {
        p.tokens.push(i);
        while p.at < p.tokens.len() { p.at += 1; s += p.tokens.len(); }
    }
    let o = #{v: Some(3)};
    [s, o.v.unwrap(), p.tokens.is_empty()]
}
pub fn field_unwrap_none() { let o = #{v: Some(1)}; let t = 0; for i in 0..3 { t += o.v.unwrap(); o.v = None; } t }
)";

std::shared_ptr<const Unit> moves_program() { return compile_text("moves.rn", kMovesProgram); }

TEST(Moves, KeepResultsErrorsAndCounts) {
    const ExpectedCount cases[] = {
        {"pattern_items", 30, "730", 2162, 0},
        {"assigned", 40, "[40, 39, 1, [39]]", 978, 0},
        {"taken_not_copied", -1, "[\"abc\", \"abc\", (2, [2, \"2\"]), (1, [1, \"1\", 0])]", 52, 0},
        {"set_out_of_range", -1, "error: Index out of bounds, the length is `1` but the index is `3`", 8, 7},
        {"set_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 13, 12},
        {"pattern_mismatch", -1, "error: Panicked: pattern did not match", 26, 24},
        {"receivers", 30, "[990, 30, \"ab\"]", 703, 0},
        {"unwrap_none", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 21, 8},
        {"receivers", 300, "error: Out of memory: script values exceeded the limit of `3000` bytes", 3017, 9, 3000},
        {"field_receivers", 30, "[465, 3, false]", 768, 0},
        {"field_unwrap_none", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 22, 9},
        {"pattern_items", 30, "error: Out of memory: script values exceeded the limit of `2700` bytes", 171, 13, 2700},
    };
    auto unit = moves_program();
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
    auto has = [&](auto test) { return std::any_of(unit->code.begin(), unit->code.end(), test); };
    EXPECT_TRUE(has([](const Instruction& in) { return in.op == Op::Take; }));
    EXPECT_TRUE(has([](const Instruction& in) { return in.op == Op::MoveCallMethod; }));
    EXPECT_TRUE(has([](const Instruction& in) { return in.op == Op::FieldCallMethod; }));
}

TEST(Moves, SlicesStopWhereTheyDid) {
    const ExpectedSlices cases[] = {
        {"pattern_items", 30, 3, 720u, -2, 8177750214595797452ull, "730"},
        {"pattern_items", 30, 7, 309u, 1, 15059874512792049526ull, "730"},
        {"pattern_items", 30, 997, 3u, 829, 6920561714951504272ull, "730"},
        {"assigned", 40, 7, 138u, -12, 5119590263050480329ull, "[40, 39, 1, [39]]"},
        {"receivers", 30, 7, 100u, -3, 18128489965575163479ull, "[990, 30, \"ab\"]"},
        {"unwrap_none", -1, 3, 6u, -3, 1101360030702663103ull, "error: Panicked: Called `Option::unwrap()` on a `None` value"},
        {"field_receivers", 30, 7, 109u, -5, 6631286040955965139ull, "[465, 3, false]"},
        {"field_unwrap_none", -1, 3, 7u, -1, 16398180006185280994ull, "error: Panicked: Called `Option::unwrap()` on a `None` value"},
        {"taken_not_copied", -1, 3, 14u, -10, 1008216551672572100ull, "[\"abc\", \"abc\", (2, [2, \"2\"]), (1, [1, \"1\", 0])]"},
    };
    auto unit = moves_program();
    ASSERT_TRUE(unit);
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
