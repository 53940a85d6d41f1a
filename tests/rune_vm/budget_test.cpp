// The instruction budget: exhaustion, resuming, and the run-to-completion error text.
#include "harness.h"

namespace rune::testing {
namespace {

// fn spin() { loop {} }  (one instruction per iteration)
// fn count(n) { let i = 0; while i < n { i += 1; } i }
std::shared_ptr<const Unit> loops() {
    UnitBuilder ub;
    FunctionBuilder spin = ub.function({"spin"}, 0);
    auto top = spin.label();
    spin.bind(top);
    spin.at(0, 100, 110);
    spin.emit_jump(Op::Jump, top);
    spin.finish();
    FunctionBuilder count = ub.function({"count"}, 1);
    uint16_t i = count.reg();
    auto head = count.label(), end = count.label();
    count.emit(Op::LoadInt, i, 0, 0, 0);
    count.bind(head);
    count.emit_jump(Op::JumpIfNotLt, end, i, 0);
    count.emit(Op::AddImm, i, i, 0, 1);
    count.emit_jump(Op::Jump, head);
    count.bind(end);
    count.emit(Op::Return, i);
    count.finish();
    return ub.build();
}

TEST(Budget, EndlessLoopIsLimitedAndResumable) {
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path({"spin"}), {});
    ASSERT_TRUE(e);
    for (int slice = 0; slice < 3; ++slice) {
        budget::Scope scope(1000);
        EXPECT_EQ(e->resume(), Status::Limited);
        EXPECT_EQ(budget::get(), 0);
        auto at = e->location();
        ASSERT_TRUE(at);
        EXPECT_EQ(at->start, 100u);
    }
}

TEST(Budget, ResumedExecutionFinishesWithTheRightResult) {
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path({"count"}), {Value::i64(10'000)});
    ASSERT_TRUE(e);
    int slices = 0;
    Status s;
    do {
        budget::Scope scope(997);
        s = e->resume();
        ++slices;
    } while (s == Status::Limited);
    ASSERT_EQ(s, Status::Complete);
    EXPECT_EQ(e->value().as_i64(), 10'000);
    // 3 instructions per iteration plus the entry and exit; a slice may overrun its budget
    // by at most one straight-line segment.
    int expected = (3 * 10'000 + 3) / 997;
    EXPECT_GE(slices, expected);
    EXPECT_LE(slices, expected + 2);
}

TEST(Budget, ExactCountOfInstructions) {
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    {
        budget::Scope scope(3 * 5 + 3);  // exactly enough for count(5)
        auto r = vm.call(hash_path({"count"}), {Value::i64(5)});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->as_i64(), 5);
        EXPECT_EQ(budget::get(), 0);
    }
    {
        budget::Scope scope(3 * 5 + 1);  // runs out at the loop's exit jump
        auto r = vm.call(hash_path({"count"}), {Value::i64(5)});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, ErrorKind::Limited);
    }
}

TEST(Budget, CountsExactlyUnderTheLargestBudgets) {
    // The counted loop keeps the budget as an end address; near the top of the range that
    // must neither overflow nor lose a count.
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    for (int64_t budget : {budget::kUnlimited - 1, budget::kUnlimited / 12, budget::kUnlimited / 12 + 1}) {
        budget::Scope scope(budget);
        auto r = vm.call(hash_path({"count"}), {Value::i64(1000)});
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(budget::get(), std::min(budget, budget::kUnlimited / 12) - (3 * 1000 + 3)) << budget;
    }
}

TEST(Budget, RunToCompletionGivesTheLimitedErrorWithItsLocation) {
    auto unit = loops();
    // Other errors never mention it.
    EXPECT_EQ(binary(Op::Div, i(1), i(0)).text.find("limited"), std::string::npos);
    Vm vm(Context::with_std(), unit);
    budget::Scope scope(50);
    auto r = vm.call(hash_path({"spin"}), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Limited);
    EXPECT_NE(r.error().message.find("`limited`"), std::string::npos);
    ASSERT_FALSE(r.error().trace.empty());
    EXPECT_EQ(unit->debug_at(r.error().trace[0].ip)->start, 100u);
}

TEST(Budget, NativeCallbacksDrawOnTheSameBudget) {
    // fn main(v) { v.iter().map(|x| { loop {} }).collect::<Vec>() }
    UnitBuilder ub;
    FunctionBuilder body = ub.closure({"main", "$closure"}, 1, 0);
    auto top = body.label();
    body.bind(top);
    body.emit_jump(Op::Jump, top);
    uint32_t closure = body.finish();
    FunctionBuilder main = ub.function({"main"}, 1);
    uint16_t it = main.regs(2);
    uint16_t out = main.reg();
    main.emit(Op::CallMethod, it, 0, 1, static_cast<int32_t>(ub.method_site("iter")));
    main.emit(Op::Closure, it + 1, 0, 0, static_cast<int32_t>(closure));
    main.emit(Op::CallMethod, it, it, 2, static_cast<int32_t>(ub.method_site("map")));
    main.emit(Op::CallMethod, out, it, 1,
              static_cast<int32_t>(ub.method_site("collect", hash_with_params(hash_ident("collect"), {types::Vec.hash}))));
    main.emit(Op::Return, out);
    main.finish();
    Vm vm(Context::with_std(), ub.build());
    auto e = vm.execute(hash_path({"main"}), {vec({i(1)})});
    ASSERT_TRUE(e);
    budget::Scope scope(10'000);
    // Stopped inside a native frame, the call cannot be resumed: it fails with `limited`.
    EXPECT_EQ(e->resume(), Status::Error);
    EXPECT_NE(e->error().message.find("`limited`"), std::string::npos);
}

TEST(Budget, UnlimitedBudgetRunsWithoutCounting) {
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    ASSERT_EQ(budget::get(), budget::kUnlimited);
    auto r = vm.call(hash_path({"count"}), {Value::i64(1000)});
    ASSERT_TRUE(r);
    EXPECT_EQ(budget::get(), budget::kUnlimited);
}

// A memory limit runs the counted loop; an unlimited budget must come out of it unlimited, or
// every later run of the thread would be counted too.
TEST(Budget, AnUnlimitedBudgetStaysUnlimitedThroughARunUnderAMemoryLimit) {
    auto unit = loops();
    Vm vm(Context::with_std(), unit);
    ASSERT_EQ(budget::get(), budget::kUnlimited);
    {
        memory::Scope limit(int64_t(1) << 30);
        auto r = vm.call(hash_path({"count"}), {Value::i64(1000)});
        ASSERT_TRUE(r);
    }
    EXPECT_EQ(budget::get(), budget::kUnlimited);
}

}  // namespace
}  // namespace rune::testing
