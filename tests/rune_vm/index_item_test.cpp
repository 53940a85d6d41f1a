// Items read by position inline: `v[i].k`, a tuple's item read out of a Vec (IndexItem), gives
// what the IndexGet and GetIndex it stands for gave, and so does the value of a Some, Ok or Err
// that a pattern reads (GetIndex): results, errors and their positions, budget counts, and stops
// in slices of 3, 7 and 997 instructions, all taken from the code before them; a Vec item of
// another kind, an index or item out of range and a result written over the Vec itself run the
// plain ops.
#include <algorithm>

#include "compiled.h"

namespace rune::testing {
namespace {

constexpr const char* kIndexItemProgram = R"(
struct Pt(x, y);

// A heap's sift, as the grid search reads its (distance, cell) tuples.
pub fn tuple_reads(n) {
    let v = [];
    for i in 0..n { v.push((i * 7 % 11, i)); }
    let t = 0;
    let i = 0;
    while i + 1 < v.len() {
        if v[i + 1].0 < v[i].0 { t += v[i].1; }
        i += 1;
    }
    t
}
pub fn other_items(n) {
    let v = [[1, 2], (3, 4), Pt(5, 6)];
    let t = 0;
    for i in 0..n { t += v[i % 3].1; }
    t
}
pub fn string_items() { let v = [("a", "bc")]; let s = v[0].1; s.push_str("d"); [s, v[0].1] }
pub fn over_its_own_vec() { let v = [("x", 2)]; v = v[0].0; v }
pub fn index_out_of_range() { let v = [(1, 2)]; v[1].0 }
pub fn item_out_of_range() { let v = [(1, 2)]; v[0].2 }
pub fn not_a_vec() { let o = #{a: (1, 2)}; o["a"].1 }
pub fn variant_values(n) {
    let t = 0;
    for i in 0..n {
        let o = if i % 3 == 0 { None } else { Some(i) };
        if let Some(x) = o { t += x; }
        let r = if i % 2 == 0 { Ok(i) } else { Err(-i) };
        match r { Ok(x) => { t += x; } Err(e) => { t += e * 2; } }
        let nested = Some(Some(`${i}`));
        if let Some(Some(s)) = nested { t += s.len(); }
    }
    t
}
)";

std::shared_ptr<const Unit> index_item_program() { return compile_text("index_item.rn", kIndexItemProgram); }

TEST(IndexItem, KeepsResultsErrorsAndCounts) {
    const ExpectedCount cases[] = {
        {"tuple_reads", 40, "458", 1278, 0},
        {"other_items", 30, "120", 347, 0},
        {"string_items", -1, "[\"bcd\", \"bcd\"]", 16, 0},
        {"over_its_own_vec", -1, "\"x\"", 11, 0},
        {"index_out_of_range", -1, "error: Type `::std::vec::Vec` missing integer index `1`", 6, 5},
        {"item_out_of_range", -1, "error: Type `::std::tuple::Tuple` missing integer index `2`", 7, 6},
        {"not_a_vec", -1, "2", 8, 0},
        {"variant_values", 30, "110", 1527, 0},
        {"tuple_reads", 40, "error: Out of memory: script values exceeded the limit of `2760` bytes", 410, 12, 2760},
    };
    auto unit = index_item_program();
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
    EXPECT_TRUE(std::any_of(unit->code.begin(), unit->code.end(), [](const Instruction& in) { return in.op == Op::IndexItem; }));
}

TEST(IndexItem, SlicesStopWhereTheyDid) {
    const ExpectedSlices cases[] = {
        {"tuple_reads", 40, 3, 426u, 0, 2933404833641407879ull, "458"},
        {"tuple_reads", 40, 7, 183u, 3, 10387421851856962755ull, "458"},
        {"tuple_reads", 40, 997, 2u, 716, 5841677846004729140ull, "458"},
        {"other_items", 30, 7, 50u, 3, 12131758983469616999ull, "120"},
        {"variant_values", 30, 7, 218u, -1, 10641365726038676046ull, "110"},
    };
    auto unit = index_item_program();
    ASSERT_TRUE(unit);
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
