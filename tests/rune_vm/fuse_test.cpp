// Superinstructions: a fused sequence gives the results, the errors (with their positions)
// and the budget counts of the instructions it stands for, on its fast paths and off them.
// The expected counts and positions are those the code gave before any sequence was fused.
#include "compiled.h"
#include "harness.h"

namespace rune::testing {
namespace {

// Every fused sequence, in an n-body step over structs and over Objects, over integers, and
// in one function per way off a fast path.
constexpr const char* kProgram = R"(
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

std::shared_ptr<const Unit> program() { return compile_text("fuse.rn", kProgram); }

TEST(Fuse, SequencesKeepResultsErrorsAndCounts) {
    struct Case {
        const char* fn;
        int64_t arg;  // negative: no argument
        std::string expected;
        int64_t used;  // instructions
        uint32_t at;   // an error's position in its function
    };
    const Case cases[] = {
        {"structs", 30, "5.921296535253044", 4886, 0},
        {"objects", 30, "5.921296535253044", 4886, 0},
        {"ints", 40, "2006", 775, 0},
        {"missing_field", -1, "error: Missing field `m` on `::std::object::Object`", 8, 7},
        {"mixed_kinds", -1, "error: Expected number type, but found `::std::f64`", 11, 10},
        {"product_overflow", -1, "error: Numerical overflow", 7, 6},
        {"field_overflow", -1, "error: Numerical overflow", 8, 7},
        {"counter_overflow", -1, "error: Numerical overflow", 3, 2},
        {"sqrt_of_int", -1, "error: Missing instance function `0xffa9b39b5b3a45e0` for `::std::i64`", 3, 2},
        {"sqrt_of_float", -1, "1.5", 4, 0},
        {"product_on_string", -1, "error: Unsupported binary operation `MUL` on `::std::string::String` and `::std::i64`", 5, 4},
        {"division_by_zero", -1, "error: Division by zero", 5, 4},
    };
    auto unit = program();
    ASSERT_TRUE(unit);
    for (const Case& c : cases) {
        Vm vm(Context::with_std(), unit);
        constexpr int64_t kBudget = 1'000'000;
        budget::Scope scope(kBudget);
        std::vector<Value> args;
        if (c.arg >= 0) args.push_back(Value::i64(c.arg));
        auto e = vm.execute(hash_path({c.fn}), std::move(args), c.fn);
        ASSERT_TRUE(e) << c.fn;
        Status s = e->resume();
        std::string text = s == Status::Complete ? debug_text(e->value()) : "error: " + e->error().message;
        EXPECT_EQ(text, c.expected) << c.fn;
        EXPECT_EQ(kBudget - budget::get(), c.used) << c.fn;
        if (s == Status::Error) {
            ASSERT_FALSE(e->error().trace.empty()) << c.fn;
            uint32_t entry = unit->functions[*unit->function(hash_path({c.fn}))].entry;
            EXPECT_EQ(e->error().trace[0].ip - entry, c.at) << c.fn;
        }
    }
}

// Slices of 997 instructions stop where they stopped before fusing, with the same budget left.
TEST(Fuse, SlicesStopWhereTheyDid) {
    auto unit = program();
    ASSERT_TRUE(unit);
    for (const char* fn : {"structs", "objects"}) {
        Sliced r = run_sliced(unit, fn, 300, 997);
        ASSERT_EQ(r.status, Status::Complete) << fn;
        EXPECT_EQ(r.slices, 49u) << fn;
        EXPECT_EQ(r.left, 497) << fn;
        EXPECT_EQ(r.stops, 0x26a9712289deb756ull) << fn;
    }
}

}  // namespace
}  // namespace rune::testing
