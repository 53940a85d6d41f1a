// Superinstructions of integer loops (a remainder and an equality test by an immediate, a field
// update by an immediate or as a statement, a field read fed to a remainder, the clear before a
// loop's step) and the loop step that runs its loop's test and binding: the results, error texts
// and positions, budget counts and slice stops of the plain instructions, on the fast paths and
// off them. The expected figures are those the code gave before any of these was fused.
#include <fstream>
#include <sstream>

#include "compiled.h"

namespace rune::testing {
namespace {

constexpr const char* kLoopsProgram = R"(
struct Point { x, y }

fn bump(p) { p.x += 1; p.y += p.x % 3; }

pub fn struct_fields(n) { let p = Point { x: 0, y: 0 }; for i in 0..n { p.x += 1; p.y += p.x % 3; } p.x + p.y }
pub fn object_fields(n) { let p = #{x: 0, y: 0}; for i in 0..n { p.x += 1; p.y += p.x % 3; } p.x + p.y }
pub fn strings(n) { let s = String::new(); for i in 0..n { s += "ab"; if i % 10 == 0 { s += `${i}`; } } s.len() }
pub fn replaced(n) {
    let p = Point { x: 0, y: 0 };
    let o = #{x: 5, y: 1};
    for i in 0..n { if i % 3 == 1 { bump(o); } else { bump(p); } }
    p.x * 1000 + p.y + o.x * 1000000 + o.y
}
pub fn float_field() { let p = Point { x: 0.5, y: 0 }; p.x += 1; p.x }
pub fn string_field() { let p = Point { x: "a", y: 0 }; p.x += 1; p.x }
pub fn field_overflow() { let p = Point { x: 9223372036854775807, y: 0 }; p.x += 1; p.x }
pub fn field_underflow() { let p = Point { x: -9223372036854775807, y: 0 }; p.x -= 2; p.x }
pub fn field_product_overflow() { let p = Point { x: 4611686018427387904, y: 0 }; p.x *= 2; p.x }
pub fn field_division_by_zero() { let p = Point { x: 7, y: 0 }; p.x /= 0; p.x }
pub fn missing_field() { let p = #{y: 1}; p.x += 1; p.x }
pub fn borrowed_object() { let p = #{x: 0}; for e in p { p.x += 1; } p.x }
pub fn unit_field() { let p = (); p.x += 1; p }
pub fn float_field_rem() { let p = Point { x: 7.5, y: 0 }; p.y = p.x % 2; p.y }
pub fn rem_of_float() { let x = 7.5; x % 2 }
pub fn rem_of_string() { let x = "s"; x % 2 }
pub fn rem_by_zero() { let x = 7; x % 0 }
pub fn rem_by_minus_one() { let x = -9223372036854775807 - 1; x % -1 }
pub fn negative_rem() { let x = -7; x % 3 }
pub fn eq_of_float() { let x = 2.0; if x == 2 { 1 } else { 0 } }
pub fn eq_of_string() { let x = "2"; if x == 2 { 1 } else { 0 } }
pub fn eq_taken(n) { let c = 0; for i in 0..n { if i % 4 == 3 { c += 1; } } c }
pub fn nested_step(n) { let c = 0; for i in 0..n { for j in 0..i { c += j % 5; } } c }
pub fn unsigned_bounds(n) { let c = 0; for i in 0..(n as u64) { c += i % 3; } for j in 0u64..(n as u64) { c += 1; } c }
)";

TEST(FuseLoops, SequencesKeepResultsErrorsAndCounts) {
    const ExpectedCount cases[] = {
        {"struct_fields", 100, "200", 1311, 0},
        {"object_fields", 100, "200", 1311, 0},
        {"strings", 100, "219", 1358, 0},
        {"replaced", 30, "15020031", 692, 0},
        {"float_field", -1, "error: Unsupported binary operation `ADD_ASSIGN` on `::std::f64` and `::std::i64`", 5, 4},
        {"string_field", -1, "error: Expected type `::std::string::String` but found `::std::i64`", 5, 4},
        {"field_overflow", -1, "error: Numerical overflow", 5, 4},
        {"field_underflow", -1, "error: Numerical underflow", 5, 4},
        {"field_product_overflow", -1, "error: Numerical overflow", 5, 4},
        {"field_division_by_zero", -1, "error: Division by zero", 5, 4},
        {"missing_field", -1, "error: Missing field `x` on `::std::object::Object`", 4, 3},
        {"borrowed_object", -1, "error: Cannot write, value has snapshot --000001 and is not available for writing", 6, 5},
        {"unit_field", -1, "error: Field `x` not available on `::std::tuple::Tuple`", 3, 2},
        {"float_field_rem", -1, "error: Unsupported binary operation `REM` on `::std::f64` and `::std::i64`", 6, 5},
        {"rem_of_float", -1, "error: Unsupported binary operation `REM` on `::std::f64` and `::std::i64`", 3, 2},
        {"rem_of_string", -1, "error: Unsupported binary operation `REM` on `::std::string::String` and `::std::i64`", 3, 2},
        {"rem_by_zero", -1, "error: Division by zero", 3, 2},
        {"rem_by_minus_one", -1, "error: Numerical overflow", 4, 3},
        {"negative_rem", -1, "-1", 4, 0},
        {"eq_of_float", -1, "error: Unsupported binary operation `PARTIAL_EQ` on `::std::f64` and `::std::i64`", 3, 2},
        {"eq_of_string", -1, "error: Expected type `::std::string::String` but found `::std::i64`", 3, 2},
        {"eq_taken", 50, "12", 555, 0},
        {"nested_step", 30, "810", 4162, 0},
        {"unsigned_bounds", 20, "39", 351, 0},
        // Under a memory limit: the same counts, and a breach at the same instruction.
        {"struct_fields", 100, "200", 1311, 0, 100'000},
        {"object_fields", 100, "200", 1311, 0, 100'000},
        {"strings", 3000, "7089", 40624, 0, 100'000},
        {"strings", 3000, "error: Out of memory: script values exceeded the limit of `4000` bytes", 22339, 19, 4000},
    };
    auto unit = compile_text("loops.rn", kLoopsProgram);
    ASSERT_TRUE(unit);
    for (const ExpectedCount& c : cases) expect_counted(unit, c, 10'000'000);
}

TEST(FuseLoops, TheSequencesAreFused) {
    auto unit = compile_text("loops.rn", kLoopsProgram);
    ASSERT_TRUE(unit);
    auto count = [&](Op op) { return std::count_if(unit->code.begin(), unit->code.end(), [&](const Instruction& in) { return in.op == op; }); };
    for (Op op : {Op::RemByImm, Op::EqImmBranch, Op::FieldAssignImm, Op::FieldAssignClear, Op::ClearStep, Op::FieldRemByImm})
        EXPECT_GT(count(op), 0) << op_name(op);
    // Neither 0 nor -1 makes a remainder that cannot fail on an integer.
    const FunctionInfo& by_zero = unit->functions[*unit->function(hash_path({"rem_by_zero"}))];
    const FunctionInfo& by_minus_one = unit->functions[*unit->function(hash_path({"rem_by_minus_one"}))];
    for (const FunctionInfo* f : {&by_zero, &by_minus_one})
        for (uint32_t i = f->entry; i < f->end; ++i) EXPECT_NE(unit->code[i].op, Op::RemByImm) << f->path_text();
}

// A remainder by an immediate is taken by multiplication for a dividend below 2^32, and by
// division otherwise: both give C++'s (and Rust's) remainder, for divisors of either sign.
TEST(FuseLoops, RemaindersByImmediates) {
    auto unit = compile_text("rems.rn", R"(
pub fn rems(x) { [x % 2, x % 3, x % 7, x % 10, x % 641, x % 65536, x % 2147483647, x % -2147483648, x % -7, x % 1] }
)");
    ASSERT_TRUE(unit);
    const int64_t divisors[] = {2, 3, 7, 10, 641, 65536, 2147483647, -2147483648LL, -7, 1};
    std::vector<int64_t> dividends = {0, 1, 2, 6, 9, 10, 11, 640, 641, 65535, 65536, 2147483646, 2147483647, 2147483648LL,
                                      4294967294LL, 4294967295LL, 4294967296LL, 4294967297LL, -1, -7, -10, -4294967295LL,
                                      INT64_MAX, INT64_MIN, INT64_MIN + 1};
    uint64_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        dividends.push_back(static_cast<int64_t>(seed >> 32));  // below 2^32
        dividends.push_back(static_cast<int64_t>(seed));
    }
    for (int64_t x : dividends) {
        Outcome o = run(unit, "rems", {Value::i64(x)});
        ASSERT_TRUE(o.value.is(Kind::Vec)) << o.text;
        const auto& items = o.value.as<VecObj>()->items;
        ASSERT_EQ(items.size(), std::size(divisors));
        for (size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(items[k].as_i64(), x % divisors[k]) << x << " % " << divisors[k];
    }
}

void expect_fingerprints(const std::shared_ptr<const Unit>& unit, std::initializer_list<ExpectedSlices> cases) {
    for (const ExpectedSlices& c : cases) expect_slices(unit, c);
}

// Slices stop where they stopped before, with the same budget left, on every path in and out
// of a loop (a step that something jumps to, a test taken and not, nested loops).
TEST(FuseLoops, SlicesStopWhereTheyDid) {
    auto unit = compile_text("loops.rn", kLoopsProgram);
    ASSERT_TRUE(unit);
    expect_fingerprints(unit, {
        {"struct_fields", 300, 997, 4u, 77, 0xef1af71a0927a175ull, "600"},
        {"object_fields", 300, 997, 4u, 77, 0xd3ca340228463488ull, "600"},
        {"strings", 300, 997, 5u, 927, 0x1db1c36a84e50ba2ull, "679"},
        {"replaced", 100, 997, 3u, 736, 0x9e856cd4ef5d75e8ull, "38067101"},
        {"eq_taken", 200, 997, 3u, 784, 0x859cfba816330d5bull, "50"},
        {"nested_step", 40, 997, 8u, 629, 0x021a0c3d57025a51ull, "1480"},
        {"unsigned_bounds", 100, 997, 2u, 283, 0xd624061abc26b4ddull, "199"},
        {"struct_fields", 300, 7, 558u, -5, 0xa0579bfb976fce2bull, "600"},
        {"object_fields", 300, 7, 558u, -5, 0xe763da9ff868aa4aull, "600"},
        {"strings", 300, 7, 580u, 2, 0xb13ea6cf5449e83aull, "679"},
        {"replaced", 100, 7, 321u, -8, 0xb5d962b95b0a1664ull, "38067101"},
        {"eq_taken", 200, 7, 315u, -2, 0xf4185370dc702aa0ull, "50"},
        {"nested_step", 40, 7, 1050u, 3, 0x544cbfc8d3fb8fc0ull, "1480"},
        {"unsigned_bounds", 100, 7, 244u, -3, 0x7326b5dd912fd9afull, "199"},
    });
}

// Every benchmark program in slices of 997, as before these superinstructions. The stops are
// code positions in the whole unit: a program added to the file moves those of the functions
// compiled after it.
TEST(FuseLoops, BenchmarkProgramsStopWhereTheyDid) {
    std::ifstream file(RUNE_BENCH_PROGRAMS);
    ASSERT_TRUE(file) << RUNE_BENCH_PROGRAMS;
    std::stringstream text;
    text << file.rdbuf();
    auto unit = compile_text("programs.rn", text.str());
    ASSERT_TRUE(unit);
    expect_fingerprints(unit, {
        {"fib", 20, 997, 143u, 278, 0x5892dd644bd6e8bdull, "6765"},
        {"sieve", 20000, 997, 479u, 109, 0xa03befc2f8898e60ull, "2262"},
        {"strings", 20000, 997, 271u, 179, 0xc4c75a79b7343c66ull, "48889"},
        {"fields", 100000, 997, 1304u, 77, 0xcabaab28e184c18full, "200000"},
        {"calls", 50000, 997, 803u, 580, 0x7439af5a0b74775cull, "49999"},
        {"vec_sort", 20000, 997, 281u, 145, 0xf882e2a318689db8ull, "1073438792"},
        {"nbody", 500, 997, 308u, 354, 0x45499d8eef7dba9eull, "169021527"},
        {"nbody_struct", 500, 997, 308u, 354, 0x45499d8eef7dba9eull, "169021527"},
        {"methods", 50000, 997, 1908u, 563, 0xb9083d6979d693a1ull, "3720154"},
        {"objects", 2000, 997, 63u, 797, 0x975968c85da69fd4ull, "121885"},
        {"words", 5000, 997, 186u, 416, 0xa8f629464fc10828ull, "15041"},
        {"interp", 3000, 997, 232u, 276, 0xe05a44be70289849ull, "501488"},
        {"interp", 3000, 7, 33004u, 0, 0x3eb7c0138a42ef4cull, "501488"},
    });
}

}  // namespace
}  // namespace rune::testing
