// Heap values are shared handles; borrows held by iterators block writers.
#include "harness.h"

namespace rune::testing {
namespace {

TEST(Shared, IteratingAVecBlocksWritesToIt) {
    // fn f(v) { for x in v { v.push(x); } }
    UnitBuilder ub;
    // The two registers of args are reserved together because CallMethod reads the receiver and
    // its arguments from consecutive registers; its count of 2 includes the receiver.
    FunctionBuilder fb = ub.function({"f"}, 1);
    uint16_t it = fb.reg();
    uint16_t x = fb.reg();
    uint16_t args = fb.regs(2);
    uint16_t ignored = fb.reg();
    auto top = fb.label(), end = fb.label();
    fb.emit(Op::IterInit, it, 0);
    fb.bind(top);
    // IterNext either puts the next item in x or, when none is left, jumps to end.
    fb.emit_jump(Op::IterNext, end, x, it);
    fb.emit(Op::Move, args, 0);
    fb.emit(Op::Move, args + 1, x);
    fb.emit(Op::CallMethod, ignored, args, 2, static_cast<int32_t>(ub.method_site("push")));
    fb.emit_jump(Op::Jump, top);
    fb.bind(end);
    fb.emit(Op::ReturnUnit);
    fb.finish();
    auto unit = ub.build();
    // One item is enough: the first push runs while the iterator still borrows the vec, so the
    // call fails there.
    EXPECT_EQ(run(unit, "f", {vec({i(1)})}).text,
              "error: Cannot write, value has snapshot --000001 and is not available for writing");
    // An exhausted loop releases its borrow: the vec is writable again afterwards.
    Value empty = vec({});
    // With no items the first IterNext leaves the loop, so the push inside never runs. The later
    // push through `method` succeeds only if the borrow is gone.
    EXPECT_EQ(run(unit, "f", {empty}).text, "()");
    EXPECT_EQ(method("push", {empty, i(1)}).text, "()");
    EXPECT_EQ(debug_text(empty), "[1]");
}

TEST(Shared, MutationThroughAnyHandleIsSeenByAll) {
    // fn f(t, o) { t.0 = 5; o.k = 1; }
    UnitBuilder ub;
    // t is register 0 and o register 1; v is reused for both constants, so each must be stored
    // before the next load.
    FunctionBuilder fb = ub.function({"f"}, 2);
    uint16_t v = fb.reg();
    fb.emit(Op::LoadInt, v, 0, 0, 5);
    fb.emit(Op::SetIndex, 0, v, 0);
    fb.emit(Op::LoadInt, v, 0, 0, 1);
    fb.emit(Op::SetField, 1, v, 0, static_cast<int32_t>(ub.field_site("k")));
    fb.emit(Op::ReturnUnit);
    fb.finish();
    Value t = tup({i(1), i(2)});
    Value o = obj({});
    // Copying a Value copies the handle, so the writes made in the script must show through these
    // aliases.
    Value t_alias = t, o_alias = o;
    EXPECT_EQ(run(ub.build(), "f", {t, o}).text, "()");
    EXPECT_EQ(debug_text(t_alias), "(5, 2)");
    EXPECT_EQ(debug_text(o_alias), "{\"k\": 1}");
}

// The push of 2 reaches the copy alone, since it has its own list of items. The push of 3 goes to
// inner, which both lists hold, so both show [1, 3].
TEST(Shared, CloneIsShallow) {
    Value inner = vec({i(1)});
    Value outer = vec({inner});
    Outcome copy = call_path("::std::clone", {outer});
    EXPECT_EQ(method("push", {copy.value, i(2)}).text, "()");
    EXPECT_EQ(method("push", {inner, i(3)}).text, "()");
    EXPECT_EQ(debug_text(outer), "[[1, 3]]");
    EXPECT_EQ(debug_text(copy.value), "[[1, 3], 2]");
    EXPECT_EQ(method("clone", {str("a")}).text, "\"a\"");
}

TEST(Shared, DropMovesTheValueOutOfEveryHandle) {
    // s keeps its handle throughout, yet the drop made through the call's argument leaves it
    // unreadable: the moved state belongs to the shared value, not to one handle.
    Value s = str("x");
    EXPECT_EQ(call_path("::std::is_readable", {s}).text, "true");
    EXPECT_EQ(call_path("::std::drop", {s}).text, "()");
    EXPECT_EQ(call_path("::std::is_readable", {s}).text, "false");
    EXPECT_EQ(method("len", {s}).text, "error: Cannot read, value has snapshot M-000000 and is not available for reading");
}

TEST(Shared, OptionTakeChangesTheSharedOption) {
    // The call returns the old content as an Option of its own and leaves None in the one o refers
    // to.
    Value o = make_some(i(1));
    EXPECT_EQ(method("take", {o}).text, "Some(1)");
    EXPECT_EQ(debug_text(o), "None");
}

}  // namespace
}  // namespace rune::testing
