// The pattern-test ops a compiler lowers `match`, `is` and `if let` into.
#include "harness.h"

namespace rune::testing {
namespace {

// fn t(v) { <op> a, v ... ; return a }
Outcome test_op(Op op, Value v, uint16_t c = 0, int32_t d = 0, std::function<int32_t(UnitBuilder&)> table = {}) {
    // Parameter v arrives in register 0, which is the fixed second operand of the op. The result
    // goes to a register of its own, and returning it lets each test read the op's answer as text.
    UnitBuilder ub;
    // A hash or key set has an index only within the unit being built, so the callback enters it
    // in ub first and its index replaces whatever d the caller gave.
    if (table) d = table(ub);
    FunctionBuilder fb = ub.function({"t"}, 1);
    uint16_t r = fb.reg();
    fb.emit(op, r, 0, c, d);
    fb.emit(Op::Return, r);
    fb.finish();
    return run(ub.build(), "t", {std::move(v)});
}

// Puts off ub.hash(h) until test_op has made its builder; the index it returns becomes operand d.
auto hash_of(Hash h) {
    return [h](UnitBuilder& ub) { return static_cast<int32_t>(ub.hash(h)); };
}

// For IsType and IsVariant, operand d picks the hash to compare with. The unit value counts as a
// Tuple, and u('a') is a plain unsigned 97. A value that is no variant at all, such as i(1)
// against Ok, answers false and raises no error.
TEST(Patterns, TypeVariantAndLengthTests) {
    EXPECT_EQ(test_op(Op::IsType, Value(), 0, 0, hash_of(types::Tuple.hash)).text, "true");
    EXPECT_EQ(test_op(Op::IsType, u('a'), 0, 0, hash_of(types::U64.hash)).text, "true");
    EXPECT_EQ(test_op(Op::IsType, i(1), 0, 0, hash_of(types::U64.hash)).text, "false");
    EXPECT_EQ(test_op(Op::IsType, make_some(i(1)), 0, 0, hash_of(types::Option.hash)).text, "true");
    EXPECT_EQ(test_op(Op::IsVariant, make_some(i(1)), 0, 0, hash_of(types::kSome)).text, "true");
    EXPECT_EQ(test_op(Op::IsVariant, make_none(), 0, 0, hash_of(types::kSome)).text, "false");
    EXPECT_EQ(test_op(Op::IsVariant, make_err(i(1)), 0, 0, hash_of(types::kErr)).text, "true");
    EXPECT_EQ(test_op(Op::IsVariant, i(1), 0, 0, hash_of(types::kOk)).text, "false");
    EXPECT_EQ(test_op(Op::IsUnit, Value()).text, "true");
    // For the length ops c is the wanted length and d the kind of sequence: 0 for a Vec, 1 for a
    // tuple. Unit passes as a tuple of length 0, while a String fails even `LenGe` 0, since the
    // kind must match as well as the length.
    EXPECT_EQ(test_op(Op::LenEq, vec({i(1), i(2)}), 2, 0).text, "true");
    EXPECT_EQ(test_op(Op::LenEq, vec({i(1), i(2)}), 2, 1).text, "false");  // a Vec is not a tuple pattern
    EXPECT_EQ(test_op(Op::LenGe, tup({i(1), i(2), i(3)}), 2, 1).text, "true");
    EXPECT_EQ(test_op(Op::LenEq, Value(), 0, 1).text, "true");
    EXPECT_EQ(test_op(Op::LenGe, str("ab"), 0, 0).text, "false");
}

TEST(Patterns, ObjectKeys) {
    // The object lists b before a while the set is given as a, b: the order of keys plays no part
    // in the match. Operand c set to 1 lets further keys through, but a key of the set that is
    // absent still fails.
    auto keys = [](UnitBuilder& ub) { return static_cast<int32_t>(ub.key_set({"a", "b"})); };
    Value exact = obj({{"b", i(1)}, {"a", i(2)}});
    Value extra = obj({{"a", i(1)}, {"b", i(2)}, {"c", i(3)}});
    EXPECT_EQ(test_op(Op::ObjectKeys, exact, 0, 0, keys).text, "true");
    EXPECT_EQ(test_op(Op::ObjectKeys, extra, 0, 0, keys).text, "false");  // without `..`
    EXPECT_EQ(test_op(Op::ObjectKeys, extra, 1, 0, keys).text, "true");   // with `..`
    EXPECT_EQ(test_op(Op::ObjectKeys, obj({{"a", i(1)}}), 1, 0, keys).text, "false");
    EXPECT_EQ(test_op(Op::ObjectKeys, vec({}), 1, 0, keys).text, "false");
}

TEST(Patterns, LiteralsCompareAsEqualitySays) {
    EXPECT_EQ(binary(Op::StrictEq, i(0), u(0)).text, "true");  // `0` matches an empty length
    EXPECT_EQ(binary(Op::StrictEq, u(3), i(3)).text, "true");
    // -1 and UINT64_MAX have the same 64 bits, so comparing raw bits would call them equal. Both
    // orders are tried because the signed operand may stand on either side.
    EXPECT_EQ(binary(Op::StrictEq, i(-1), u(UINT64_MAX)).text, "false");
    EXPECT_EQ(binary(Op::StrictEq, u(UINT64_MAX), i(-1)).text, "false");
    EXPECT_EQ(binary(Op::StrictEq, i(1), Value::f64(1.0)).text, "false");
    EXPECT_EQ(binary(Op::StrictEq, u(0), u(0)).text, "true");
    EXPECT_EQ(binary(Op::StrictEq, str("a"), str("a")).text, "true");
    EXPECT_EQ(binary(Op::StrictEq, str("a"), i(1)).text, "false");
    EXPECT_EQ(binary(Op::StrictEq, Value::character('x'), Value::character('x')).text, "true");
}

TEST(Patterns, IsWithATypeValue) {
    // The right operand must be a type value. With i(2) there instead, the op is an error naming
    // both operand types, not a false answer.
    EXPECT_EQ(binary(Op::Is, i(1), Value::type(types::I64.hash)).text, "true");
    EXPECT_EQ(binary(Op::Is, i(1), Value::type(types::F64.hash)).text, "false");
    EXPECT_EQ(binary(Op::Is, i(1), i(2)).text, "error: Operation `::std::i64 is ::std::i64` is not supported");
}

TEST(Patterns, FieldCompoundAssignment) {
    // fn f(o, v) { o.n += v; o.s += "!"; o }
    UnitBuilder ub;
    // o is register 0 and v register 1. FieldAssignOp takes the object, the right-hand value, the
    // operator and the field site, so one op reads, adds and writes back: n goes from 1 to 3 and s
    // from "a" to "a!".
    FunctionBuilder fb = ub.function({"f"}, 2);
    uint16_t bang = fb.reg();
    fb.emit(Op::FieldAssignOp, 0, 1, static_cast<uint16_t>(BinOp::Add), static_cast<int32_t>(ub.field_site("n")));
    fb.emit(Op::LoadStr, bang, 0, 0, static_cast<int32_t>(ub.string("!")));
    fb.emit(Op::FieldAssignOp, 0, bang, static_cast<uint16_t>(BinOp::Add), static_cast<int32_t>(ub.field_site("s")));
    fb.emit(Op::Return, 0);
    fb.finish();
    auto unit = ub.build();
    EXPECT_EQ(run(unit, "f", {obj({{"n", i(1)}, {"s", str("a")}}), i(2)}).text, "{\"n\": 3, \"s\": \"a!\"}");
    // A compound assignment has to read the old value, so an absent field is an error here and is
    // not created.
    EXPECT_EQ(run(unit, "f", {obj({{"s", str("a")}}), i(2)}).text, "error: Missing field `n` on `::std::object::Object`");
    EXPECT_EQ(run(unit, "f", {i(1), i(2)}).text, "error: Field `n` not available on `::std::i64`");
}

}  // namespace
}  // namespace rune::testing
