// Ops that do the work of the next slot too (AppendStr and AppendTemplate with their AssignOp,
// AddImmJump with its Jump): the same results, budget slices and stop positions as the ops
// they stand in for, with or without a memory limit.
#include "rune/memory.h"

#include "harness.h"

namespace rune::testing {
namespace {

// fn build(n) { let s = ""; for i in 0..n { s += literal; s += `${i}${literal}`; } s }
// with each `+=` emitted as an AssignOp after its operand, or through emit_append.
std::shared_ptr<const Unit> builder(bool fused, const std::string& literal) {
    UnitBuilder ub;
    FunctionBuilder f = ub.function({"build"}, 1);
    const uint16_t n = 0, s = f.reg(), i = f.reg(), t = f.reg(), parts = f.regs(2);
    auto append = [&](uint16_t value) {
        if (fused) f.emit_append(s, value);
        else f.emit(Op::AssignOp, s, value, static_cast<uint16_t>(BinOp::Add));
    };
    const int32_t text = static_cast<int32_t>(ub.string(literal));
    f.emit(Op::LoadStr, s, 0, 0, static_cast<int32_t>(ub.string("")));
    f.emit(Op::LoadInt, i, 0, 0, 0);
    auto head = f.label(), end = f.label();
    f.bind(head);
    f.emit_jump(Op::JumpIfNotLt, end, i, n);
    f.emit(Op::LoadStr, t, 0, 0, text);
    append(t);
    f.emit(Op::Move, parts, i);
    f.emit(Op::LoadStr, static_cast<uint16_t>(parts + 1), 0, 0, text);
    f.emit(Op::Template, t, parts, 2);
    append(t);
    f.emit(Op::AddImm, i, i, 0, 1);
    f.emit_jump(Op::Jump, head);
    f.bind(end);
    f.emit(Op::Return, s);
    f.finish();
    return ub.build();
}

struct Slices {
    std::string result;
    std::vector<uint32_t> stops;
    int64_t left = 0;
};

Slices run_in_slices(const std::shared_ptr<const Unit>& unit, std::string_view fn, int64_t n, int64_t slice) {
    Vm vm(Context::with_std(), unit);
    auto e = vm.execute(hash_path_text(fn), {Value::i64(n)});
    Slices out;
    if (!e) return out;
    Status s;
    do {
        budget::Scope scope(slice);
        s = e->resume();
        out.left = budget::get();
        if (s == Status::Limited) out.stops.push_back(e->ip());
    } while (s == Status::Limited);
    if (s == Status::Complete) out.result = e->value().is(Kind::String) ? e->value().as<StringObj>()->s : debug_text(e->value());
    return out;
}

TEST(AppendInPlace, ChargesTheSlotsOfTheOpsItStandsFor) {
    // Short and long literals (one past a String's inline buffer, one whose buffer counts
    // against the budget), each with and without a memory limit.
    for (const std::string& literal : {std::string("ab"), std::string(16, 'x'), std::string(100, 'y')})
        for (bool limited : {false, true}) {
            std::optional<memory::Scope> limit;
            if (limited) limit.emplace(int64_t{64} << 20);
            Slices plain = run_in_slices(builder(false, literal), "build", 300, 7);
            Slices fused = run_in_slices(builder(true, literal), "build", 300, 7);
            const std::string what = literal.substr(0, 3) + (limited ? " limited" : "");
            EXPECT_EQ(fused.result, plain.result) << what;
            EXPECT_EQ(fused.result.size(), 300 * 2 * literal.size() + 10 + 90 * 2 + 200 * 3) << what;
            EXPECT_EQ(fused.stops, plain.stops) << what;
            EXPECT_EQ(fused.left, plain.left) << what;
        }
}

TEST(AppendInPlace, ReplacesTheOpThatMadeTheValueAndKeepsTheAssignOp) {
    auto unit = builder(true, "ab");
    std::vector<Op> ops;
    for (const Instruction& in : unit->code) ops.push_back(in.op);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::AppendStr), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::AppendTemplate), 1);
    // The AssignOps stay in their slots, for the cases the append leaves to them.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::AssignOp), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::LoadStr), 2);  // the empty start and a template part
}

// fn sum(n) { let s = 0; for i in 0..n { s += i; } s }, stepping with AddImm or AddImmJump.
std::shared_ptr<const Unit> summer(bool fused) {
    UnitBuilder ub;
    FunctionBuilder f = ub.function({"sum"}, 1);
    const uint16_t n = 0, s = f.reg(), i = f.reg();
    f.emit(Op::LoadInt, s, 0, 0, 0);
    f.emit(Op::LoadInt, i, 0, 0, 0);
    auto top = f.label(), next = f.label(), end = f.label();
    f.bind(top);
    f.emit_jump(Op::JumpIfNotLt, end, i, n);
    f.emit(Op::AssignOp, s, i, 0);
    f.bind(next);
    f.emit(fused ? Op::AddImmJump : Op::AddImm, i, i, 0, 1);
    f.emit_jump(Op::Jump, top);
    f.bind(end);
    f.emit(Op::Return, s);
    f.finish();
    return ub.build();
}

TEST(LoopStep, ChargesTheJumpItMakes) {
    for (int64_t slice : {1, 2, 3, 997}) {
        Slices plain = run_in_slices(summer(false), "sum", 1000, slice);
        Slices fused = run_in_slices(summer(true), "sum", 1000, slice);
        EXPECT_EQ(fused.result, "499500");
        EXPECT_EQ(fused.result, plain.result);
        EXPECT_EQ(fused.stops, plain.stops) << slice;
        EXPECT_EQ(fused.left, plain.left) << slice;
    }
}

}  // namespace
}  // namespace rune::testing
