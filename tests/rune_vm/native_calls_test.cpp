// Calls of self-contained natives (a map's insert and lookups, an Option's unwrap, a Vec's push),
// which the counted loop makes with its budget's count kept in the loop and nothing measured
// again after them, and the slow paths that run no script: templates whose parts are numbers,
// bools, chars and Strings, and integer indexes (`t.1`), which it runs with no sync of the
// budget. Every result, error, position, budget count and slice stop here, with and without a
// memory limit, is the one the VM gave while each such call and path synced the budget around
// it and every native's arguments were measured again.
#include "compiled.h"

#include "rune/memory.h"

namespace rune::testing {
namespace {

constexpr const char* kNativesProgram = R"(
use std::collections::HashMap;
use std::collections::HashSet;

pub fn counted(n) {
    let m = HashMap::new();
    for i in 0..n { let k = `w${i % 7}`; m.insert(k, m.get(k).unwrap_or(0) + 1); }
    let s = HashSet::new();
    for i in 0..n { if !s.contains(i % 5) { s.insert(i % 5); } }
    [m.get("w3").unwrap(), m.contains_key("w9"), s.contains(4), m.len(), s.len()]
}
pub fn pushed(n) { let v = []; for i in 0..n { v.push(`an item that is long ${i}`); } v.len() }
pub fn templates(n) { let s = ""; for i in 0..n { s += `${i}:${0.5}:${i % 2 == 0}:${'c'}:${"x"}|`; } s.len() }
pub fn unwrap_none() { let m = HashMap::new(); m.get("k").unwrap() }
pub fn bad_key() { let m = HashMap::new(); m.insert(0.0 / 0.0, 1) }
pub fn borrowed_map() { let m = HashMap::new(); m.insert(1, 2); for e in m.iter() { m.insert(3, 4); } m.len() }
pub fn wrong_arity() { let m = HashMap::new(); m.insert(1) }
pub fn moved_part() { let s = "abc"; let t = s; drop(s); `x${t}` }
pub fn tuples(n) { let t = (0, 0, [1]); for i in 0..n { t.1 = t.0 + i; t.0 = t.1 % 7; } t }
fn fifth(t) { t.5 }
fn set_fifth(t) { t.5 = 1; }
pub fn missing_index() { fifth((1, 2)) }
pub fn missing_index_set() { set_fifth((1, 2)) }
pub fn missing_index_variant() { fifth(Some(1)) }
fn fill(v) { v.push(1); v.push(2); v.push(3); v.push(4); v.push(5); v.len() }
pub fn breach() { fill([]) }
)";

std::shared_ptr<const Unit> natives_program() { return compile_text("natives.rn", kNativesProgram); }

TEST(NativeCalls, ResultsErrorsAndCounts) {
    struct Case {
        ExpectedCall call;
        int64_t used_under_limit;  // the budget's count under the mods' memory limit
    };
    const Case cases[] = {
        {{"counted", 300, "[43, false, true, 7, 5]", 8751}, 8763},
        {{"pushed", 300, "300", 3008}, 3135},
        {{"templates", 300, "5140", 6308}, 6427},
        {{"unwrap_none", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 5, "unwrap_none", 4, 1}, 5},
        {{"bad_key", -1, "error: Cannot perform operation on float `NaN`", 7, "bad_key", 6, 1}, 7},
        {{"borrowed_map", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 13,
          "borrowed_map", 12, 1},
         16},
        {{"wrong_arity", -1, "error: Wrong number of arguments 2, expected 3", 4, "wrong_arity", 3, 1}, 4},
        {{"tuples", 300, "(1, 302, [1])", 4211}, 4211},
        {{"missing_index", -1, "error: Type `::std::tuple::Tuple` missing integer index `5`", 5, "fifth", 0, 2}, 5},
        {{"missing_index_set", -1, "error: Type `::std::tuple::Tuple` missing integer index `5`", 6, "set_fifth", 1, 2},
         6},
        {{"missing_index_variant", -1, "error: Type `::std::option::Option` missing integer index `5`", 4, "fifth", 0, 2},
         4},
        {{"moved_part", -1, "error: Cannot read, value has snapshot M-000000 and is not available for reading", 7,
          "moved_part", 6, 1},
         7},
    };
    auto unit = natives_program();
    ASSERT_TRUE(unit);
    for (const Case& c : cases) {
        expect_call(unit, c.call);
        memory::Scope memory(int64_t(1) << 30);
        ExpectedCall limited = c.call;
        limited.used = c.used_under_limit;
        expect_call(unit, limited);
        EXPECT_EQ(memory::used(), 0) << c.call.fn;
    }
    expect_breach(unit, {"breach", "5", 22, "fill", 11});
}

TEST(NativeCalls, SlicesStopWhereTheyDid) {
    auto unit = natives_program();
    ASSERT_TRUE(unit);
    const ExpectedSlices cases[] = {
        {"counted", 300, 1, 8734, -17, 15901975707834944620ull},
        {"counted", 300, 7, 1248, -15, 1812890424188734502ull},
        {"counted", 300, 997, 9, 222, 13788927768778129807ull},
        {"pushed", 300, 7, 430, 2, 10626376446633253511ull},
        {"templates", 300, 7, 901, -1, 10727035937910368162ull},
        {"unwrap_none", -1, 1, 1, -4, 7320296626259968927ull},
        {"tuples", 300, 7, 602, 3, 9368946967340935211ull},
        {"missing_index", -1, 1, 5, 0, 17309148409036533931ull},
    };
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
    // Under a memory limit the Vec's and the map's growth is charged as it was.
    memory::Scope memory(int64_t(1) << 30);
    const ExpectedSlices limited[] = {
        {"counted", 300, 7, 1250, -13, 17856742266205979509ull},
        {"pushed", 300, 1, 3131, -4, 8347165301315555887ull},
        {"pushed", 300, 7, 448, 1, 12807941624148081802ull},
        {"templates", 300, 7, 918, -1, 16801904441330025553ull},
    };
    for (const ExpectedSlices& c : limited) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
