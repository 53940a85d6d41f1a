// The natives that method sites work out themselves (a Vec's or String's len and is_empty, a
// Vec's push within its capacity, also of a local onto a local Vec not counted in and out, a
// Some's unwrap, `v.pop().unwrap()` on a Vec with an item, a map's lookups and removal), the
// tests that run the conditional jump on their result, the statements that write their own
// `()`, i64 beside u64 ordered inline, a loop body's release of its locals that runs its back
// edge or step, and a product by a literal. Each stands for the ops and the native call it
// replaces, in their slots, so results, errors and their positions, budget counts under a
// memory limit and stops in slices of 3, 7 and 997 instructions are those of the code before
// them; the receivers and the states that take the native's own path (a borrowed or dropped
// Vec, a full one, an empty one, a None, a map held by its iterator, a key that cannot be
// hashed, a site that meets a set or a script method after a map, a wrong argument count, a
// u64 beside a negative i64, an overflowing or float product, a script method or a String's
// named push, an index out of range) raise the plain code's errors where it raised them.
#include "compiled.h"

namespace rune::testing {
namespace {

// `made(n)` and `st.items` give receivers that are a call's result and a field, beside the plain
// locals. In `pushes`, `v.push(v)` has one Vec as receiver and item, and `b.push(x)` calls a
// script method with the native's name. The tests hold instruction counts and positions of this
// text, and the fingerprint of the stops takes in absolute positions in the unit: an edit to one
// function can change the stops of others, even where their results and counts stay.
constexpr const char* kFastPathsProgram = R"(
struct Stack { items, name }

fn made(n) { let v = []; for i in 0..n { v.push(i); } v }

pub fn lengths(n) {
    let v = [];
    let s = "";
    let st = Stack { items: [], name: "st" };
    let total = 0;
    for i in 0..n {
        v.push((i, [i]));
        s.push_str("ab");
        st.items.push(i);
        total += v.len() + s.len() + st.items.len() + st.name.len() + made(i % 3).len();
        if v.is_empty() || s.is_empty() || st.items.is_empty() || made(0).is_empty() { total += 1000; }
    }
    let popped = 0;
    while v.len() > 0 {
        let (k, items) = v.pop().unwrap();
        popped += k + items.len();
        let o = Some(k);
        popped += o.unwrap();
    }
    [total, popped, v.len(), v.is_empty(), s.len()]
}

pub fn mixed_orders(n) {
    let v = made(n);
    let c = 0;
    let i = -2;
    while i < v.len() {
        if i <= v.len() { c += 1; }
        if i > v.len() { c += 100; }
        if i == v.len() { c += 10000; }
        i += 1;
    }
    let j = v.len();
    while j > 0 { j -= 1; c += 1; }
    [c, v.len() <= n, 0 < v.len(), v.len() > 2, v.len() != 0]
}

pub fn len_when_exclusive() { let v = [3, 1, 2]; v.sort_by(|a, b| { v.len(); a.cmp(b) }); v }
pub fn push_while_iterated() { let v = [1, 2]; for x in v { v.push(x); } v }
pub fn pop_while_iterated() { let v = [1, 2]; let t = 0; for x in v { t += v.pop().unwrap(); } t }
pub fn len_after_drop() { let v = [1]; let w = v; drop(v); w.len() }
pub fn string_len_after_drop() { let s = String::from("ab"); let t = s; drop(s); t.len() }
pub fn pop_empty() { let v = [1]; let t = 0; for i in 0..3 { t += v.pop().unwrap(); } t }
pub fn len_arity() { let v = [1]; v.len(1) }
pub fn u64_above_negative() { let v = [1]; v.len() > -1 }
pub fn unwrap_none_field() { let st = Stack { items: [], name: "" }; st.items.pop().unwrap() }

pub fn loop_locals(n) {
    let s = 0;
    for i in 0..n { let v = [i, i * 3]; let t = (v, 7 * i); s += t.1 + v.len(); }
    let j = 0;
    while j < n { let w = [j]; j += 1; s += w[0]; }
    s
}
struct Bag { n }
impl Bag { fn push(self, x) { self.n += x; } }
pub fn pushes(n) {
    let v = [];
    let s = String::new();
    let b = Bag { n: 0 };
    let c = 'a';
    for i in 0..n { let x = i * 2; v.push(x); s.push(c); b.push(x); v.push(v); }
    [v.len(), v[2 * n - 2], s.len(), b.n]
}
pub fn flag_stores(n) {
    let f = [];
    f.resize(n, true);
    let i = 0;
    while i < n { f[i] = false; i += 3; }
    let c = 0;
    for x in f { if x { c += 1; } }
    f[n] = false;
    c
}
pub fn product_overflow() { let x = 4611686018427387904; let t = 0; for i in 0..3 { t = 2 * x; } t }
pub fn product_of_float() { let x = 1.5; 2 * x }
// `<=` as a test on its own (JumpIfNotLe): NaN, strings, i64 beside u64, and its errors.
pub fn le_orders(n) {
    let v = made(n);
    let nan = 0.0 / 0.0;
    let c = 0;
    if nan <= 1.0 { c += 1; }
    if 1.0 <= nan { c += 2; }
    let x = 0.5;
    while x <= 3.0 { x += 1.0; c += 10; }
    if "a" <= "b" { c += 100; }
    if "b" <= "a" { c += 200; }
    let m = -1;
    if m <= v.len() { c += 1000; }
    let i = 0;
    while i <= v.len() { i += 1; c += 10000; }
    c
}
pub fn le_unit() { let u = (); let one = 1; let c = 0; if u <= one { c = 1; } c }
pub fn le_mixed() { let one = 1; let c = 0; if 1.5 <= one { c = 1; } c }
pub fn le_len_below_negative() { let v = [1]; let m = -1; let c = 0; if v.len() <= m { c = 1; } c }
)";

// Each call compiles the text anew. The result is null when that fails, after the diagnostics have
// been reported, so callers assert on it before running anything.
std::shared_ptr<const Unit> fast_paths_program() { return compile_text("fast_paths.rn", kFastPathsProgram); }

// A row gives the function, its argument (-1 for none), the outcome's text, the instructions used,
// the error's position (0 on success) and, in some rows, a memory limit in bytes. The count
// belongs to the row as much as the text does: a shortcut that gives the right value but charges
// for fewer ops than it stands for fails here.
TEST(FastPaths, KeepResultsErrorsAndCounts) {
    // For `lengths(30)` the lengths add up to 1950, and `made(0).is_empty()` is true in each of
    // the 30 rounds, which adds 30,000: 31950. `le_orders(5)` is 30 from the floats, 100 from the
    // strings, 1000 from -1 beside a u64, and 60,000 from six rounds of `i <= 5`; NaN adds
    // nothing. `product_overflow` doubles 2^62, one past the top of i64. `loop_locals(300)`
    // finishes under a limit of 300 bytes, which it could not do if each round's Vecs and tuple
    // stayed alive. 4294967291 is -5 wrapped to 32 unsigned bits.
    const ExpectedCount cases[] = {
        {"lengths", 30, "[31950, 900, 0, true, 60]", 3057, 0},
        {"lengths", 300, "error: Out of memory: script values exceeded the limit of `2760` bytes", 910, 15, 2760},
        {"lengths", 300, "error: Out of memory: script values exceeded the limit of `27840` bytes", 9758, 15, 27840},
        {"mixed_orders", 5, "[12, true, true, true, true]", 316, 0},
        {"len_when_exclusive", -1, "error: Cannot read, value has snapshot -X000000 and is not available for reading", 10, 4294967291},
        {"push_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 8, 7},
        {"pop_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 8, 7},
        {"len_after_drop", -1, "error: Cannot read, value has snapshot M-000000 and is not available for reading", 7, 6},
        {"string_len_after_drop", -1, "error: Cannot read, value has snapshot M-000000 and is not available for reading", 7, 6},
        {"pop_empty", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 20, 9},
        {"len_arity", -1, "error: Wrong number of arguments 2, expected 1", 5, 4},
        {"u64_above_negative", -1, "error: Failed to convert value `-1` to integer `u64`", 6, 5},
        {"unwrap_none_field", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 6, 5},
        {"loop_locals", 30, "3540", 940, 0},
        {"loop_locals", 300, "359400", 9310, 0, 300},
        {"product_overflow", -1, "error: Numerical overflow", 8, 7},
        {"pushes", 30, "[60, 58, 30, 870]", 710, 0},
        {"flag_stores", 30, "error: Index out of bounds, the length is `30` but the index is `30`", 304, 29},
        {"pushes", 300, "error: Out of memory: script values exceeded the limit of `3000` bytes", 1549, 13, 3000},
        {"product_of_float", -1, "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`", 3, 2},
        {"le_orders", 5, "61130", 187, 0},
        {"le_unit", -1, "error: Unsupported binary operation `PARTIAL_CMP` on `::std::tuple::Tuple` and `::std::i64`", 4, 3},
        {"le_mixed", -1, "error: Unsupported binary operation `PARTIAL_CMP` on `::std::f64` and `::std::i64`", 4, 3},
        {"le_len_below_negative", -1, "error: Failed to convert value `-1` to integer `u64`", 7, 6},
    };
    auto unit = fast_paths_program();
    ASSERT_TRUE(unit);
    // The budget of ten million is far above the largest count in the table, so no row ends for
    // want of instructions; the errors expected are the script's own or the memory limit's.
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

// A map's and a set's lookups and removal, in a program of their own (the one above keeps its
// slices' stops).
constexpr const char* kMapSitesProgram = R"(
use std::collections::HashMap;
use std::collections::HashSet;

struct Bag { n }
impl Bag { fn remove(self, k) { self.n -= k; self.n } }
fn taken(c, k) { c.remove(k) }
fn held(c, k) { c.contains(k) }
// Sites that meet a HashMap, a HashSet and a script method of the same name in turn.
pub fn map_sites(n) {
    let m = HashMap::new();
    let s = HashSet::new();
    let b = Bag { n: 100 };
    for i in 0..n { m.insert(i, i * 2); s.insert(i); }
    let t = 0;
    for i in 0..n + 2 {
        if m.contains_key(i) { t += m.get(i).unwrap(); }
        if let Some(v) = taken(m, i) { t += v; }
        if taken(s, i) { t += 1; }
        if held(s, i) { t += 1000; }
        t += taken(b, 1);
    }
    [t, m.len(), s.len(), m.get(0), b.n]
}
pub fn map_remove_while_iterated() { let m = HashMap::new(); m.insert(1, 2); for k in m.keys() { m.remove(k); } m }
pub fn set_remove_while_iterated() { let s = HashSet::new(); s.insert(1); for k in s.iter() { s.remove(k); } s }
// Each lookup's or removal's Option held, in a Vec that has its room, until the limit.
pub fn held_options(n) {
    let m = HashMap::new();
    for i in 0..n { m.insert(i, i); }
    let v = [];
    v.resize(2 * n, ());
    for i in 0..n { v[2 * i] = m.get(i); v[2 * i + 1] = m.remove(i); }
    v.len()
}
pub fn map_get_unhashable() { let m = HashMap::new(); m.insert(1, 2); m.get(|x| x) }
pub fn set_contains_unhashable() { let s = HashSet::new(); s.insert(1); s.contains(|x| x) }
// Stores through `m[k] = v`, of new keys as the map grows through its capacities and over keys
// that are there (their Vecs let go), and lookups and removals whose Option is unwrapped at once.
pub fn map_stores(n) {
    let m = HashMap::new();
    for i in 0..n { m[i] = [i * 3]; }
    for i in 0..n { m[i % 7] = [i]; }
    let t = 0;
    let i = 0;
    while i < n { t += m.get(i).unwrap()[0] + m.remove(i).unwrap()[0]; i += 2; }
    let s = HashMap::new();
    s["a"] = 1;
    s["a"] = s.get("a").unwrap() + 1;
    [t, m.len(), m.get(1), s]
}
pub fn store_while_iterated() { let m = HashMap::new(); m[1] = 2; for k in m.keys() { m[k] = 3; } m }
pub fn store_unhashable() { let m = HashMap::new(); m[1] = 2; m[|x| x] = 3; m }
pub fn removed_twice() { let m = HashMap::new(); m[1] = 2; m[2] = 3; let t = 0; for k in [1, 2, 1] { t += m.remove(k).unwrap(); } t }
pub fn get_unwrapped_unhashable() { let m = HashMap::new(); m[1] = 2; let t = 0; for k in [1, 1, |x| x] { t += m.get(k).unwrap(); } t }
struct Shelf { n }
impl Shelf { fn remove(self, k) { Some(self.n + k) } }
fn removed(c, k) { c.remove(k).unwrap() }
// A site that meets a map, a script method of the same name and a Vec's remove, whose item is
// no Option.
pub fn unwrap_sites() {
    let m = HashMap::new();
    m[1] = 10;
    m[2] = 20;
    let t = removed(m, 1) + removed(m, 2) + removed(Shelf { n: 1 }, 2);
    t + removed([4, 5], 0)
}
)";

// The small functions `taken`, `held` and `removed` exist so that one call site meets several
// kinds of receiver in turn. What a site has learnt from a map must not be used for the set or the
// script struct that comes next. The failing rows check that a key is hashed, and write access to
// the map asked for, with the error raised at the position of the call.
TEST(FastPaths, MapMethodsKeepResultsErrorsAndCounts) {
    // `map_sites(10)` runs 12 rounds: `get` and `taken(m, i)` give 90 each, the set's removals 10,
    // and the Bag's falling count 99 + 98 + ... + 88 = 1122, in all 1312. `held` adds nothing,
    // since the key has just been removed. In `map_stores(40)` the keys 0 to 6 end with the last
    // value stored, so key 1 holds [36]. The same call uses 1295 instructions without a limit and
    // 1346 under 7000 bytes, so a row with a limit needs a count of its own.
    const ExpectedCount cases[] = {
        {"map_sites", 10, "[1312, 0, 0, None, 88]", 926, 0},
        {"held_options", 100, "200", 2918, 0},
        {"held_options", 100, "error: Out of memory: script values exceeded the limit of `12000` bytes", 1506, 27, 12000},
        {"map_remove_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 12, 11},
        {"set_remove_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 11, 10},
        {"map_get_unhashable", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 8, 7},
        {"set_contains_unhashable", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 7, 6},
        {"map_stores", 40, "[2498, 20, Some([36]), {\"a\": 2}]", 1295, 0},
        {"map_stores", 40, "error: Out of memory: script values exceeded the limit of `6000` bytes", 451, 3, 6000},
        {"map_stores", 40, "[2498, 20, Some([36]), {\"a\": 2}]", 1346, 0, 7000},
        {"store_while_iterated", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 11, 10},
        {"store_unhashable", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 8, 7},
        {"removed_twice", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 38, 19},
        {"get_unwrapped_unhashable", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 33, 14},
        {"unwrap_sites", -1, "error: Missing instance function `unwrap` for `::std::i64`", 49, 47},
    };
    auto unit = compile_text("map_sites.rn", kMapSitesProgram);
    ASSERT_TRUE(unit);
    // `unwrap_sites` is the row to watch when the removal and its unwrap are run as one: a Vec's
    // `remove` gives the item 4 itself, and the error must still name `unwrap` and the i64, two
    // instructions before the count ends.
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

// Removals and lookups as statements, whose Options nothing reads, in a program of their own.
constexpr const char* kStatementSitesProgram = R"(
use std::collections::HashMap;
use std::collections::HashSet;

struct Tray { n }
impl Tray { fn remove(self, k) { self.n += k; Some(k) } }
fn dropped(c, k) { c.remove(k); c }
// Removals and lookups as statements, whose Options nothing reads: of keys there and not (their
// Vecs let go), a set's beside them, and a site that meets a script method after a map.
pub fn statement_sites(n) {
    let m = HashMap::new();
    let s = HashSet::new();
    for i in 0..n { m[i] = [i]; s.insert(i); }
    let made = [];
    let i = 0;
    while i < n + 2 { m.remove(i); m.get(i + 1); s.remove(i); made.push([i]); i += 2; }
    dropped(m, 1);
    let tray = dropped(Tray { n: 0 }, 3);
    [m.len(), m.get(3), m.get(4), s.len(), made.len(), tray.n]
}
pub fn statement_unhashable() { let m = HashMap::new(); m[1] = 2; let k = |x| x; m.remove(k); m }
)";

// When nothing reads the Option, it need not be made, but the work around it must still happen:
// the key is removed, its Vec let go, an absent key passed over, and a key that cannot be hashed
// refused. The script method in `dropped` must still run in full, as its change to `n` is visible
// in the result.
TEST(FastPaths, StatementsWhoseOptionsNothingReadsKeepResultsErrorsAndCounts) {
    // In `statement_sites(40)`, i takes the 21 even values 0 to 40. The removals take 20 keys from
    // the map and from the set, the last round's key 40 being absent, and `dropped(m, 1)` takes
    // one more: 19 and 20 are left, and `made` has 21 items. The limits climb from one breach to a
    // later one and then to success: 762 instructions at 9500 bytes, 1006 at 10000, and the full
    // 1050 at 11000.
    const ExpectedCount cases[] = {
        {"statement_sites", 40, "[19, Some([3]), None, 20, 21, 3]", 947, 0},
        // The plain code breached at 693 instructions, making the Option of a lookup's Vec; the
        // lookup that makes none gets as far as the next push.
        {"statement_sites", 40, "error: Out of memory: script values exceeded the limit of `9500` bytes", 762, 33, 9500},
        {"statement_sites", 40, "error: Out of memory: script values exceeded the limit of `10000` bytes", 1006, 33, 10000},
        {"statement_sites", 40, "[19, Some([3]), None, 20, 21, 3]", 1050, 0, 11000},
        {"statement_unhashable", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 9, 8},
    };
    auto unit = compile_text("statement_sites.rn", kStatementSitesProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
    // The slices add up to the count of the unsliced run: 309 * 3 + 20 = 947 and 133 * 7 + 16 =
    // 947. The budget left is negative because the last slice ran past its budget to the end.
    const ExpectedSlices slices[] = {
        {"statement_sites", 40, 3, 309u, -20, 15386295597855284540ull, "[19, Some([3]), None, 20, 21, 3]"},
        {"statement_sites", 40, 7, 133u, -16, 1871028882701335996ull, "[19, Some([3]), None, 20, 21, 3]"},
    };
    for (const ExpectedSlices& c : slices) expect_slices(unit, c);
}

// Keys and items worked out by a literal added to a local, in a program of their own (the one
// above keeps its error positions).
constexpr const char* kOffsetKeysProgram = R"(
use std::collections::HashMap;
use std::collections::HashSet;

// `m.remove(k - 1)`, `v.push(k + 1)` and the other lookups so, of every kind the addition meets: integers, a float beside an integer, a String, a sum past i64.
pub fn offset_keys(n) {
    let m = HashMap::new();
    let s = HashSet::new();
    let v = [];
    for k in 0..n { m[k] = [k]; s.insert(k); }
    let t = 0;
    for k in 0..n + 2 {
        if m.contains_key(k - 1) { t += m.get(k - 1).unwrap()[0]; }
        if let Some(x) = m.remove(k - 2) { t += x[0]; }
        if s.contains(k + 1) { t += 1000; }
        if s.remove(k - 1) { t += 1; }
        v.push(k + 1);
    }
    [t, m.len(), s.len(), v]
}
pub fn offset_key_overflow() { let m = HashMap::new(); let k = 9223372036854775807; m.remove(k + 1) }
pub fn offset_key_float() { let m = HashMap::new(); m[1.5] = 2; let x = 0.5; m.remove(x + 1) }
pub fn offset_key_string() { let m = HashMap::new(); let k = "a"; m.get(k + 1) }
pub fn offset_key_unwrapped_none() { let m = HashMap::new(); m[0] = 1; let k = 1; m.remove(k - 1).unwrap() + m.remove(k - 1).unwrap() }
)";

// The literal may be folded into the lookup, but the addition keeps its own rules and comes first.
// When it fails, the error is the addition's and the map is not consulted: `offset_key_float`
// stores a key 1.5, yet 0.5 + 1 is refused as a float beside an integer. The same holds for a
// String and for a sum past i64.
TEST(FastPaths, OffsetKeysKeepResultsErrorsAndCounts) {
    // In `offset_keys(10)`, k runs from 0 to 11. The lookups of k - 1 and the removals of k - 2
    // give 45 each, `s.contains(k + 1)` is true for k = 0 to 8 and adds 9000, and the set's
    // removals add 10: 9100. In `offset_key_unwrapped_none` both removals ask for key 0, so the
    // first gives 1 and the second gives None, whose unwrap panics.
    const ExpectedCount cases[] = {
        {"offset_keys", 10, "[9100, 0, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]", 724, 0},
        {"offset_keys", 10, "error: Out of memory: script values exceeded the limit of `2600` bytes", 184, 74, 2600},
        {"offset_keys", 10, "[9100, 0, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]", 751, 0, 2800},
        {"offset_key_overflow", -1, "error: Numerical overflow", 4, 3},
        {"offset_key_float", -1, "error: Unsupported binary operation `ADD` on `::std::f64` and `::std::i64`", 8, 7},
        {"offset_key_string", -1, "error: Expected type `::std::string::String` but found `::std::i64`", 4, 3},
        {"offset_key_unwrapped_none", -1, "error: Panicked: Called `Option::unwrap()` on a `None` value", 14, 13},
    };
    auto unit = compile_text("offset_keys.rn", kOffsetKeysProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

// The same text is compiled again here, so these stops belong to the code whose counts the test
// before this one holds. A lookup with a folded addition covers several ops; if it ran on where
// the separate ops would have stopped, the fingerprint would change even though the result did
// not.
TEST(FastPaths, OffsetKeysStopWhereTheyDid) {
    // `offset_key_unwrapped_none` ends within its first slice: 14 instructions against a budget of
    // 3 leave -11. The longer runs agree with their count in the same way: 239 * 3 + 7 = 724 and
    // 103 * 7 + 3 = 724.
    const ExpectedSlices cases[] = {
        {"offset_keys", 10, 3, 239u, -7, 13972753680785832529ull, "[9100, 0, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]"},
        {"offset_keys", 10, 7, 103u, -3, 15158180980760590862ull, "[9100, 0, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]]"},
        {"offset_key_unwrapped_none", -1, 3, 1u, -11, 7320304322841366404ull, "error: Panicked: Called `Option::unwrap()` on a `None` value"},
    };
    auto unit = compile_text("offset_keys.rn", kOffsetKeysProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

// Maps whose integer keys are found by their places (see ValueMap), through every way such a
// map is read, written, copied and left, beside the plain code's results and counts.
constexpr const char* kPlacesProgram = R"(
use std::collections::HashMap;
use std::collections::HashSet;

// Lookups of every kind of key in a map of `0..n` counted in, a removed key stored again (last)
// and one out of order, after which the map is hashed.
pub fn counted_in(n) {
    let m = HashMap::new();
    for k in 0..n { m[k] = k * 10; }
    let found = [];
    for k in [0, n - 1, n, -1, 3u64, -1 as u64] { found.push(m.get(k)); }
    found.push(m.contains_key(1.0));
    found.push(m.contains_key("1"));
    found.push(m.contains_key(2u64));
    m.remove(2);
    found.push(m.remove(2u64));
    m[2] = 7;
    m.insert(n + 5, 1);
    m[0] = 1;
    found.push(m.get(2u64));
    [found, m.keys().collect::<Vec>(), m.len(), m.capacity(), m.get(n + 5)]
}
// Every other key removed, then the rest one by one from the front, looked up around each
// removal: the gaps close into steps of two, four, eight.
pub fn every_other(n) {
    let m = HashMap::new();
    for k in 0..n { m.insert(k, k); }
    let k = 0;
    while k < n { m.remove(k); k += 2; }
    let t = 0;
    let capacities = [];
    k = 1;
    while k < n {
        t += m.remove(k).unwrap();
        if m.contains_key(k + 2) { t += 1; }
        if m.contains_key(k + 1) { t += 1000; }
        if let Some(v) = m.get(n - 1) { t += v; }
        capacities.push(m.capacity());
        k += 2;
    }
    m[n] = 1;
    [t, m.len(), capacities, m.keys().collect::<Vec>()]
}
// Gaps that close unevenly (two kept of every three), and a step stored past.
pub fn uneven(n) {
    let m = HashMap::new();
    for k in 0..n { m[k] = k; }
    let k = 0;
    while k < n { m.remove(k); k += 3; }
    let gone = 0;
    k = 1;
    while k < n { m.remove(k); gone += 1; k += 3; }
    let t = 0;
    for k in 0..n + 1 { if let Some(v) = m.get(k) { t += v; } }
    let s = HashMap::new();
    for k in 0..8 { s[k] = k; }
    for k in [0, 2, 4, 6, 1] { s.remove(k); }
    s[9] = 9;
    s[8] = 8;
    [t, gone, m.len(), m.capacity(), s.keys().collect::<Vec>(), s.get(3), s.get(5), s.get(7)]
}
// A window of five live keys slid over `0..n`: its gaps close at its back, the keys still in order.
pub fn window(n) {
    let live = HashMap::new();
    let t = 0;
    for k in 0..n {
        live[k] = [k];
        if k >= 5 { t += live.remove(k - 5).unwrap()[0]; }
        if live.contains_key(k - 2) { t += 1; }
    }
    [t, live.keys().collect::<Vec>(), live.capacity()]
}
// Keys from below zero, keys at the top of i64 where the next one wraps, copies, an emptied
// map given another kind of key and then integers again, and a set.
pub fn edges(n) {
    let m = HashMap::new();
    for k in -3..3 { m[k] = k; }
    let top = HashMap::new();
    top[9223372036854775806] = 1;
    top[9223372036854775807] = 2;
    top[-9223372036854775807 - 1] = 3;
    let c = HashMap::new();
    for k in 0..n { c[k] = k; }
    c.remove(1);
    let d = c.clone();
    d[n] = 0;
    d.remove(0);
    c.clear();
    c["a"] = 1;
    c.remove("a");
    c[5] = 5;
    c[6] = 6;
    let s = HashSet::new();
    for k in 0..n { s.insert(k); }
    s.remove(3);
    [m.get(-3), m.get(2), m.get(3), m.keys().collect::<Vec>(), top.get(-9223372036854775807 - 1), top.get(-1 as u64),
     top.keys().collect::<Vec>(), d == c, d.keys().collect::<Vec>(), d.capacity(), c.keys().collect::<Vec>(),
     c.get(5), s.contains(3), s.contains(4), s.len(), s.iter().collect::<Vec>()]
}
pub fn nan_key() { let m = HashMap::new(); m[0] = 1; m.remove(0.0 / 0.0) }
pub fn unhashable_store() { let m = HashMap::new(); m[0] = 1; m.insert([|x| x], 2); m }
)";

// Keys are listed in the order they were stored, and the rows check that order along with the
// values. Storing over a key keeps its place, while a key removed and stored again goes last: in
// `counted_in(10)`, 2 comes after 9. An integer key is found by its value whether it is i64 or
// u64, so `3u64` finds 3, but `-1 as u64` is a large number and finds nothing, even in the map of
// `edges` that holds the lowest i64.
TEST(FastPaths, MapsKeyedByPlacesKeepResultsErrorsAndCounts) {
    // `every_other(40)` removes the odd keys, whose sum is 400, finds k + 2 19 times and reads the
    // value 39 19 times: 400 + 19 + 741 = 1160. Its list of capacities shows the map shrinking
    // from 64 to 18 to 8. `window(200)` is 18915 from the keys 0 to 194 and 198 from the lookups:
    // 19113. Under 1200 bytes it breaches at 5965 instructions of 5971, after its loop, so the
    // sliding window itself stays within that limit.
    const ExpectedCount cases[] = {
        {"counted_in", 10, "[[Some(0), Some(90), None, None, Some(30), None, false, false, true, None, Some(7)], [0, 1, 3, 4, 5, 6, 7, 8, 9, 2, 15], 11, 16, Some(1)]", 208, 0},
        {"every_other", 40, "[1160, 1, [64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 18, 18, 18, 18, 18, 8, 8, 8, 8, 8], [40]]", 1377, 0},
        {"every_other", 40, "error: Out of memory: script values exceeded the limit of `3000` bytes", 345, 8, 3000},
        {"uneven", 30, "[155, 10, 10, 32, [3, 5, 7, 9, 8], Some(3), Some(5), Some(7)]", 926, 0},
        {"window", 30, "[328, [25, 26, 27, 28, 29], 10]", 861, 0},
        {"window", 200, "error: Out of memory: script values exceeded the limit of `600` bytes", 95, 23, 600},
        {"window", 200, "error: Out of memory: script values exceeded the limit of `1200` bytes", 5965, 39, 1200},
        {"window", 200, "[19113, [195, 196, 197, 198, 199], 10]", 5971, 0, 4000},
        {"edges", 10, "[Some(-3), Some(2), None, [-3, -2, -1, 0, 1, 2], Some(3), None, [9223372036854775806, 9223372036854775807, -9223372036854775808], false, [2, 3, 4, 5, 6, 7, 8, 9, 10], 18, [5, 6], Some(5), false, true, 9, [0, 1, 2, 4, 5, 6, 7, 8, 9]]", 300, 0},
        {"nan_key", -1, "error: Cannot perform operation on float `NaN`", 10, 9},
        {"unhashable_store", -1, "error: Unsupported unary operation `HASH` on ::std::ops::Function", 10, 9},
    };
    auto unit = compile_text("places.rn", kPlacesProgram);
    ASSERT_TRUE(unit);
    // Capacities are part of the expected text in several rows, so a change to how a map grows or
    // shrinks shows up here even when each lookup still gives the right answer.
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

// Each slice starts with a fresh budget, and the run is resumed until it completes or fails. The
// fingerprint mixes in the position and the budget left after each slice, in order, so one stop
// moved by one instruction changes it. The outcome's text is given as well, to show that being
// stopped and resumed in the middle of a loop or between calls leaves the result alone.
TEST(FastPaths, SlicesStopWhereTheyDid) {
    // The count of the unsliced run can be worked out from a row as slices times budget, less what
    // is left. `lengths(30)` gives 3057 three times: 1016 * 3 + 9, 436 * 7 + 5 and 4 * 997 - 931.
    // A row whose numbers break this rule disagrees with the table of counts. The short failing
    // functions end in one slice, as `product_overflow` does with 3 - 8 = -5.
    const ExpectedSlices cases[] = {
        {"lengths", 30, 3, 1016u, -9, 8455156287908638642ull, "[31950, 900, 0, true, 60]"},
        {"lengths", 30, 7, 436u, -5, 14532910128621507115ull, "[31950, 900, 0, true, 60]"},
        {"lengths", 30, 997, 4u, 931, 9997310459711055156ull, "[31950, 900, 0, true, 60]"},
        {"mixed_orders", 5, 3, 99u, -19, 15871736604199120212ull, "[12, true, true, true, true]"},
        {"mixed_orders", 5, 7, 43u, -15, 11602479218889639466ull, "[12, true, true, true, true]"},
        {"pop_empty", -1, 3, 6u, -2, 1015775653729447962ull, "error: Panicked: Called `Option::unwrap()` on a `None` value"},
        {"loop_locals", 30, 3, 313u, -1, 18237574164285212381ull, "3540"},
        {"loop_locals", 30, 7, 134u, -2, 12274471225285399622ull, "3540"},
        {"product_overflow", -1, 3, 1u, -5, 7320293327725084294ull, "error: Numerical overflow"},
        {"flag_stores", 30, 3, 101u, -1, 6450645708096471425ull, "error: Index out of bounds, the length is `30` but the index is `30`"},
        {"pushes", 30, 7, 100u, -10, 11368446560698198503ull, "[60, 58, 30, 870]"},
        {"le_orders", 5, 3, 62u, -1, 8899808709012238888ull, "61130"},
        {"le_orders", 5, 7, 27u, 2, 11729139225146453960ull, "61130"},
        {"pop_while_iterated", -1, 7, 1u, -1, 7320297725771597138ull, "error: Cannot write, value has snapshot --000001 and is not available for writing"},
    };
    auto unit = fast_paths_program();
    ASSERT_TRUE(unit);
    // `expect_slices` makes a new VM for each row, so rows share the compiled unit but not the
    // state of a run.
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

}  // namespace
}  // namespace rune::testing
