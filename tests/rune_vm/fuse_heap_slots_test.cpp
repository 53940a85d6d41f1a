// The float superinstructions (field differences and products, a product fed to an Add or Div,
// a field read fed to a product, arithmetic, a local's step) write their registers without
// releasing them only while those hold no heap value; a register that still holds one (a dead
// String of a block before, a local that held a String) sends them through the plain
// instructions, which release it. Field sites that meet Objects of other key orders, structs of
// other records and missing keys look the field up again, and an item read from a Vec into a
// register that held another is counted before that one is released. The expected figures are those the
// code gave before these paths.
#include "compiled.h"
#include "rune/memory.h"

namespace rune::testing {
namespace {

constexpr const char* kHeapSlotsProgram = R"(
struct P { x, m }
struct Q { m, x }

// Each statement's registers first hold the Strings of the block before it.
fn dead_strings(o, q, n) {
    let t = 0.0;
    let j = 0;
    while j < n {
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        let d = o.x - q.x;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        o.x -= d * q.m;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        let w = d * d + t;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        let bm = o.m * w;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        t = bm * w;
        { let s1 = "a"; let s2 = "b"; let s3 = "c"; }
        j += 1;
    }
    t + o.x
}

// The result registers are locals holding Strings, while the temporaries hold numbers.
fn string_locals(o, q, n) {
    let t = 0.5;
    let w = "w";
    let bm = "bm";
    let j = 0;
    while j < n {
        w = o.x - q.x;
        let d = w;
        w = "w";
        w = d * d + t;
        bm = o.m * w;
        t = bm * w;
        bm = "bm";
        bm = t * t;
        t = bm - t;
        w = "w";
        bm = "bm";
        j += 1;
    }
    t
}

// Only the first field's register holds a String, the second one the step's integer.
fn first_string(o, q, n) {
    let t = 0.0;
    let j = 0;
    while j < n {
        { let s = "a"; }
        let d = o.x - q.x;
        t += d;
        j += 1;
    }
    t
}

// One site meets Objects of two key orders, structs of two records, and the Objects again.
fn shapes(bodies, n) {
    let t = 0.0;
    for k in 0..n {
        for b in bodies {
            let d = b.x - b.m;
            b.x -= d * b.m;
            t += b.m * d;
        }
    }
    t
}

pub fn struct_strings(n) { dead_strings(P { x: 1.5, m: 0.25 }, P { x: 0.5, m: 2.0 }, n) }
pub fn object_strings(n) { dead_strings(#{x: 1.5, m: 0.25}, #{x: 0.5, m: 2.0}, n) }
pub fn struct_locals(n) { string_locals(P { x: 1.5, m: 0.25 }, P { x: 0.5, m: 2.0 }, n) }
pub fn object_locals(n) { string_locals(#{x: 1.5, m: 0.25}, #{x: 0.5, m: 2.0}, n) }
pub fn mixed_shapes(n) {
    shapes([#{x: 1.5, m: 0.25}, #{m: 2.0, x: 0.5}, P { x: 1.0, m: 0.5 }, Q { m: 0.75, x: 2.0 }, #{x: 3.0, m: 0.125}], n)
}
pub fn items(n) {
    let v = [[0.5, "s"], [1.5, "t", 2], "u"];
    let t = 0;
    let j = 0;
    while j < n { let c = v[j % 2]; t += c.len(); j += 1; }
    let w = v[1];
    w = w[1];
    t * 10 + w.len()
}
pub fn first_field_string(n) { first_string(#{x: 1.5}, P { x: 0.25, m: 0.0 }, n) }
pub fn integer_fields(n) { dead_strings(#{x: 7, m: 3}, P { x: 2, m: 5 }, n) }  // an integer meets the float t
pub fn missing_key(n) { dead_strings(#{x: 1.5, m: 0.25}, #{x: 0.5}, n) }
pub fn string_field(n) { dead_strings(#{x: "a", m: 0.25}, #{x: "b", m: 2.0}, n) }
pub fn borrowed(n) { let o = #{x: 1.5, m: 0.25}; let t = 0.0; for e in o { t += dead_strings(o, #{x: 0.5, m: 2.0}, n); } t }
pub fn local_error(n) { string_locals(#{x: 1.5, m: "m"}, #{x: 0.5, m: 2.0}, n) }
)";

TEST(FuseHeapSlots, KeepResultsErrorsAndCounts) {
    const ExpectedCount cases[] = {
        {"struct_strings", 20, "2.346192912796162", 876, 0},
        {"object_strings", 20, "2.346192912796162", 876, 0},
        {"struct_locals", 20, "-0.14842666736142188", 637, 0},
        {"object_locals", 20, "-0.14842666736142188", 637, 0},
        {"mixed_shapes", 20, "5.672060326762987", 1566, 0},
        {"first_field_string", 20, "25.0", 274, 0},
        {"items", 20, "501", 285, 0},
        {"integer_fields", 4, "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`", 32, 77},
        {"missing_key", 3, "error: Missing field `m` on `::std::object::Object`", 22, 59},
        {"string_field", 3, "error: Unsupported binary operation `SUB` on `::std::string::String` and `::std::string::String`", 18, 46},
        {"borrowed", 3, "error: Cannot write, value has snapshot --000001 and is not available for writing", 29, 44},
        {"local_error", 3, "error: Unsupported binary operation `MUL` on `::std::string::String` and `::std::f64`", 25, 74},
    };
    auto unit = compile_text("heap_slots.rn", kHeapSlotsProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) {
        // Every value a run made is freed with its VM: a register written over without
        // releasing its String would leave that String's bytes counted.
        const int64_t before = memory::used();
        expect_counted(unit, c, 10'000'000);
        EXPECT_EQ(memory::used(), before) << c.fn;
    }
}

// In slices of 7 and of 997: the slice counts, the budget left and every stop position.
TEST(FuseHeapSlots, SlicesStopWhereTheyDid) {
    const ExpectedSlices cases[] = {
        {"struct_strings", 20, 7, 125u, -1, 0x563ee9acfd868040ull},
        {"object_strings", 20, 7, 125u, -1, 0x563ee9acfd868040ull},
        {"struct_locals", 20, 7, 91u, 0, 0xdae3ca78f74cd157ull},
        {"object_locals", 20, 997, 1u, 360, 0x9a686b00c5479b83ull},
        {"mixed_shapes", 20, 7, 224u, 2, 0xcaf5bff791268b89ull},
        {"mixed_shapes", 20, 997, 2u, 428, 0xd1a58623797e6670ull},
        {"first_field_string", 20, 7, 39u, -1, 0x3e3c54015a09119aull},
    };
    auto unit = compile_text("heap_slots.rn", kHeapSlotsProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedSlices& c : cases) {
        Sliced run = expect_slices(unit, c);
        EXPECT_EQ(run.status, Status::Complete) << c.fn << " in slices of " << c.slice << ": " << run.text;
    }
}

}  // namespace
}  // namespace rune::testing
