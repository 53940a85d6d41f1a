// The call path on its fast paths and off them: a jump to a return, frames of every size
// releasing their heap values on return, recursion past the frame stack's first block and the
// value stack's first segment, and AddImm's errors. The expected slices, budget left and stop
// positions are those the code gave before these paths.
#include <algorithm>

#include "compiled.h"
#include "harness.h"

namespace rune::testing {
namespace {

constexpr const char* kCallPathProgram = R"(
fn fib_rec(n) { if n < 2 { n } else { fib_rec(n - 1) + fib_rec(n - 2) } }
pub fn fib(n) { fib_rec(n) }

fn label(n) { if n < 0 { "negative" } else if n == 0 { "zero" } else { `${n}` } }
pub fn labels(n) {
    let s = 0;
    for i in -2..n { s += label(i).len(); }
    s
}

pub fn deep(n) { if n == 0 { 0 } else { 1 + deep(n - 1) } }

pub fn down(n) { n - 1 }
pub fn up(n) { n + 1 }
)";

std::shared_ptr<const Unit> call_path_program() { return compile_text("calls.rn", kCallPathProgram); }

TEST(CallPath, AJumpToAReturnReturnsAtOnce) {
    auto unit = call_path_program();
    ASSERT_TRUE(unit);
    const FunctionInfo& f = unit->functions[*unit->function(hash_path({"fib_rec"}))];
    const auto first = unit->code.begin() + f.entry, last = unit->code.begin() + f.end;
    EXPECT_EQ(std::count_if(first, last, [](const Instruction& in) { return in.op == Op::JumpReturn; }), 1);
    EXPECT_EQ(std::count_if(first, last, [](const Instruction& in) { return in.op == Op::Jump; }), 0);
    EXPECT_EQ(run(unit, "fib", {i(20)}).text, "6765");
    EXPECT_EQ(run(unit, "labels", {i(40)}).text, "89");
    EXPECT_EQ(run(unit, "deep", {i(3000)}).text, "3000");
}

// Slices of 1, 7 and 997 instructions: every call, return and taken jump, the jump to a return
// among them, stops and charges where it did.
TEST(CallPath, SlicesStopWhereTheyDid) {
    auto unit = call_path_program();
    ASSERT_TRUE(unit);
    struct Case {
        const char* fn;
        int64_t n, slice;
        const char* result;
        uint64_t slices;
        int64_t left;
        uint64_t stops;
    };
    const Case cases[] = {
        {"fib", 12, 1, "144", 3011u, -13, 0x611541db41484c16ull},
        {"fib", 12, 7, "144", 430u, -14, 0x968a861c3321956bull},
        {"fib", 12, 997, "144", 4u, 964, 0x252d2d24cd17493aull},
        {"labels", 40, 1, "89", 754u, -3, 0xf1954d8e92e8ee31ull},
        {"labels", 40, 7, "89", 108u, -1, 0x67217dfaf4cb391eull},
        {"labels", 40, 997, "89", 1u, 240, 0x9a68e300c548676bull},
        {"deep", 3000, 1, "3000", 18006u, -6000, 0xf2b23ab78bd8c49full},
        {"deep", 3000, 7, "3000", 2573u, -5995, 0xe0da2db08895ac63ull},
        {"deep", 3000, 997, "3000", 19u, -5063, 0xa544d58cc7ff6e2bull},
    };
    for (const Case& c : cases) {
        Sliced r = run_sliced(unit, c.fn, {Value::i64(c.n)}, c.slice);
        ASSERT_EQ(r.status, Status::Complete) << c.fn << " " << c.slice;
        EXPECT_EQ(r.text, c.result) << c.fn << " " << c.slice;
        EXPECT_EQ(r.slices, c.slices) << c.fn << " " << c.slice;
        EXPECT_EQ(r.left, c.left) << c.fn << " " << c.slice;
        EXPECT_EQ(r.stops, c.stops) << c.fn << " " << c.slice;
    }
}

TEST(CallPath, AddImmOffItsFastPathRaisesAsBefore) {
    auto unit = call_path_program();
    ASSERT_TRUE(unit);
    struct Case {
        const char* fn;
        Value arg;
        const char* text;
    };
    const Case cases[] = {
        {"down", i(INT64_MIN), "error: Numerical underflow"},
        {"up", i(INT64_MAX), "error: Numerical overflow"},
        {"down", f(1.5), "error: Unsupported binary operation `SUB` on `::std::f64` and `::std::i64`"},
        {"up", str("s"), "error: Expected type `::std::string::String` but found `::std::i64`"},
        {"down", i(5), "4"},
    };
    for (const Case& c : cases) {
        Outcome o = run(unit, c.fn, {c.arg});
        EXPECT_EQ(o.text, c.text) << c.fn;
        if (!o.error) continue;
        ASSERT_FALSE(o.error->trace.empty());
        EXPECT_EQ(o.error->trace[0].ip, unit->functions[*unit->function(hash_path({c.fn}))].entry) << c.fn;
    }
}

// fn frame(x, v) with `size` slots that moves the heap value v into slot `at` (v arrives in
// slot 1) and returns x, and fn call(x, v) { frame(x, v) }. The return releases v wherever it
// sits and whatever the frame's size, so the caller's handle is the only one left.
std::shared_ptr<const Unit> frame_program(uint16_t size, uint16_t at) {
    UnitBuilder ub;
    FunctionBuilder f = ub.function({"frame"}, 2);
    f.regs(static_cast<uint16_t>(size - 2));
    if (at != 1) {
        f.emit(Op::Move, at, 1);
        f.emit(Op::LoadUnit, 1);
    }
    f.emit(Op::Return, 0);
    f.finish();
    FunctionBuilder c = ub.function({"call"}, 2);
    const uint16_t out = c.reg(), args = c.regs(2);
    c.emit(Op::Move, args, 0);
    c.emit(Op::Move, static_cast<uint16_t>(args + 1), 1);
    c.emit(Op::Call, out, args, 2, static_cast<int32_t>(ub.call_site(hash_path({"frame"}))));
    c.emit(Op::Return, out);
    c.finish();
    return ub.build();
}

TEST(CallPath, AReturnReleasesTheHeapValuesOfFramesOfEverySize) {
    for (uint16_t size = 2; size <= 20; ++size)
        for (uint16_t at = 1; at < size; ++at) {
            auto unit = frame_program(size, at);
            ASSERT_EQ(unit->functions[*unit->function(hash_path({"frame"}))].slots, size);
            // One VM for both calls and the checks: its stack outlives them.
            Vm vm(Context::with_std(), unit);
            Value v = vec({i(1)});
            for (const char* fn : {"frame", "call"}) {
                auto r = vm.call(hash_path({fn}), {i(7), v});
                ASSERT_TRUE(r) << fn;
                EXPECT_EQ(debug_text(*r), "7") << fn << " " << size << " " << at;
                EXPECT_EQ(v.heap()->refcount(), 1u) << fn << " " << size << " " << at;
            }
        }
}

}  // namespace
}  // namespace rune::testing
