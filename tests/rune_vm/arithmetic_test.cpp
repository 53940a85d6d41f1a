// Operator semantics on every operand kind, with the exact error texts.
#include "harness.h"

namespace rune::testing {
namespace {

// The expected text is either the result in debug form, so strings keep their quotes, or `error: `
// and the message.
struct ArithmeticCase {
    Op op;
    Value a, b;
    std::string expected;
};

// The right operand is converted to the left one's integer type first: 1 + 2u64 works, but 1u64 +
// -2 fails in the conversion, before any addition. Division truncates toward zero, so -7 / 2 is -3
// with remainder -1. Shift counts run from 0 to 63; 64 is an overflow to the left and an underflow
// to the right, and -1 already fails to convert. A right shift of a signed value keeps the sign:
// -16 >> 2 is -4.
TEST(Arithmetic, OperatorTable) {
    const ArithmeticCase cases[] = {
        {Op::Add, i(1), i(2), "3"},
        {Op::Add, i(1), u(2), "3"},
        {Op::Add, u(1), i(2), "3"},
        {Op::Add, u(1), i(-2), "error: Failed to convert value `-2` to integer `u64`"},
        {Op::Add, i(1), u(UINT64_MAX), "error: Failed to convert value `18446744073709551615` to integer `i64`"},
        {Op::Add, f(1.5), f(2.0), "3.5"},
        {Op::Add, i(1), f(1.0), "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`"},
        {Op::Add, f(1.0), i(1), "error: Unsupported binary operation `ADD` on `::std::f64` and `::std::i64`"},
        {Op::Sub, Value(), i(1), "error: Unsupported binary operation `SUB` on `::std::tuple::Tuple` and `::std::i64`"},
        {Op::Add, i(INT64_MAX), i(1), "error: Numerical overflow"},
        {Op::Add, i(INT64_MIN), i(-1), "error: Numerical overflow"},
        {Op::Sub, i(INT64_MIN), i(1), "error: Numerical underflow"},
        {Op::Sub, i(INT64_MAX), i(-1), "error: Numerical underflow"},
        {Op::Sub, u(0), u(1), "error: Numerical underflow"},
        {Op::Mul, i(INT64_MAX), i(2), "error: Numerical overflow"},
        {Op::Mul, i(-3), i(4), "-12"},
        {Op::Div, i(-7), i(2), "-3"},
        {Op::Rem, i(-7), i(2), "-1"},
        {Op::Div, i(1), i(0), "error: Division by zero"},
        {Op::Rem, i(1), i(0), "error: Division by zero"},
        {Op::Div, i(INT64_MIN), i(-1), "error: Numerical overflow"},
        {Op::Rem, i(INT64_MIN), i(-1), "error: Numerical overflow"},
        {Op::Div, i(INT64_MIN), i(1), "-9223372036854775808"},
        {Op::Rem, i(INT64_MAX), i(-1), "0"},
        {Op::Div, u(UINT64_MAX), u(0), "error: Division by zero"},
        {Op::Mul, u(UINT64_MAX), u(2), "error: Numerical overflow"},
        {Op::Shl, u(1), u(63), "9223372036854775808"},
        {Op::Shr, u(1), u(64), "error: Numerical underflow"},
        {Op::Div, f(1.0), f(0.0), "inf"},
        {Op::Div, f(-1.0), f(0.0), "-inf"},
        {Op::Shl, i(1), i(3), "8"},
        {Op::Shl, i(1), i(64), "error: Numerical overflow"},
        {Op::Shr, i(1), i(64), "error: Numerical underflow"},
        {Op::Shl, i(1), i(-1), "error: Failed to convert value `-1` to integer `u32`"},
        {Op::Shr, i(-16), i(2), "-4"},
        {Op::BitAnd, i(6), i(3), "2"},
        {Op::BitOr, u(6), u(3), "7"},
        {Op::BitXor, i(6), i(3), "5"},
        {Op::BitAnd, Value::boolean(true), Value::boolean(false), "false"},
        {Op::BitOr, Value::boolean(true), Value::boolean(false), "true"},
        {Op::BitXor, Value::boolean(true), Value::boolean(true), "false"},
        {Op::Add, str("ab"), str("cd"), "\"abcd\""},
        {Op::Add, str("n="), i(5), "error: Expected type `::std::string::String` but found `::std::i64`"},
        {Op::Add, vec({}), vec({}), "error: Unsupported binary operation `ADD` on `::std::vec::Vec` and `::std::vec::Vec`"},
        {Op::Add, tup({i(1)}), i(1), "error: Unsupported binary operation `ADD` on `::std::tuple::Tuple` and `::std::i64`"},
        {Op::Add, Value::empty(), i(1), "error: Unsupported binary operation `ADD` on `empty` and `::std::i64`"},
    };
    for (const ArithmeticCase& c : cases) EXPECT_EQ(binary(c.op, c.a, c.b).text, c.expected) << op_name(c.op) << " " << debug_text(c.a) << " " << debug_text(c.b);
}

TEST(Arithmetic, UnaryOperators) {
    UnitBuilder ub;
    for (auto [name, op] : {std::pair{"neg", Op::Neg}, std::pair{"not", Op::Not}}) {
        // The one argument is in register 0, and the result goes to a register of its own.
        FunctionBuilder fb = ub.function({name}, 1);
        uint16_t r = fb.reg();
        fb.emit(op, r, 0);
        fb.emit(Op::Return, r);
        fb.finish();
    }
    auto unit = ub.build();
    EXPECT_EQ(run(unit, "neg", {i(5)}).text, "-5");
    EXPECT_EQ(run(unit, "neg", {f(0.0)}).text, "-0.0");
    // The negated minimum would be 2^63, one more than the largest i64.
    EXPECT_EQ(run(unit, "neg", {i(INT64_MIN)}).text, "error: Numerical overflow");
    EXPECT_EQ(run(unit, "neg", {u(1)}).text, "error: Unsupported unary operation `NEG` on ::std::u64");
    EXPECT_EQ(run(unit, "not", {Value::boolean(true)}).text, "false");
    // On an integer `not` flips the bits, so 0 gives -1; on a bool it is the logical one.
    EXPECT_EQ(run(unit, "not", {i(0)}).text, "-1");
    EXPECT_EQ(run(unit, "not", {str("x")}).text, "error: Unsupported unary operation `NOT` on ::std::string::String");
}

TEST(Arithmetic, CompoundAssignmentUpdatesInPlace) {
    // fn f(a, b) { a += b; a }
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"f"}, 2);
    // Register 0 is both the left operand and the target, and the third operand says which
    // operator to apply.
    fb.emit(Op::AssignOp, 0, 1, static_cast<uint16_t>(BinOp::Add));
    fb.emit(Op::Return, 0);
    fb.finish();
    auto unit = ub.build();
    EXPECT_EQ(run(unit, "f", {i(2), i(3)}).text, "5");
    EXPECT_EQ(run(unit, "f", {f(1.0), i(1)}).text,
              "error: Unsupported binary operation `ADD_ASSIGN` on `::std::f64` and `::std::i64`");
    EXPECT_EQ(run(unit, "f", {i(INT64_MAX), i(1)}).text, "error: Numerical overflow");

    // The String is mutated in place, so every other handle sees the change.
    Value s = str("ab");
    // Copying the Value copies the handle, so alias refers to the same String as s.
    Value alias = s;
    EXPECT_EQ(run(unit, "f", {s, str("!")}).text, "\"ab!\"");
    EXPECT_EQ(debug_text(alias), "\"ab!\"");
}

// What `a op b` gives on two integers of either kind, worked out in 128 bits: the right
// operand converts to the left's type, then the result must fit that type.
std::string integer_result(BinOp op, const Value& a, const Value& b) {
    const bool is_signed = a.tag() == Tag::I64;
    // 128-bit bounds hold both integer kinds exactly, so one comparison serves i64 and u64 alike.
    const __int128 lo = is_signed ? INT64_MIN : 0, hi = is_signed ? __int128{INT64_MAX} : __int128{UINT64_MAX};
    auto read = [](const Value& v) { return v.tag() == Tag::I64 ? __int128{v.as_i64()} : __int128{v.as_u64()}; };
    auto text = [](__int128 n) {
        // std::to_string takes no 128-bit number, so the magnitude goes through uint64_t. Adding 1
        // before the negation and again after it keeps the steps in range: for the i64 minimum it
        // gives 2^63 - 1, then 2^63.
        if (n < 0) return "-" + std::to_string(static_cast<uint64_t>(-(n + 1)) + 1);
        return std::to_string(static_cast<uint64_t>(n));
    };
    const __int128 x = read(a), y = read(b);
    // This check comes before the operation, so a right operand that does not convert wins over
    // every other error: 0u64 + -1 reports the conversion, not an overflow.
    if (y < lo || y > hi)
        return "error: Failed to convert value `" + text(y) + "` to integer `" + (is_signed ? "i64" : "u64") + "`";
    __int128 r = 0;
    switch (op) {
        case BinOp::Add: r = x + y; break;
        case BinOp::Sub: r = x - y; break;
        case BinOp::Mul:
            // Two u64 maxima overflow even signed 128 bits, and so overflow u64 too.
            if (__builtin_mul_overflow(x, y, &r)) return "error: Numerical overflow";
            break;
        default:
            // Zero has to be caught before the division below, which would be undefined in C++
            // too.
            if (y == 0) return "error: Division by zero";
            r = op == BinOp::Div ? x / y : x % y;
            // MIN % -1 is 0, but it traps in hardware, so it is an overflow like MIN / -1.
            if (is_signed && x == INT64_MIN && y == -1) return "error: Numerical overflow";
    }
    // Only subtraction reports an underflow, whichever bound it crosses: maximum - -1 is one as
    // well. An addition or product that falls below the minimum is called an overflow.
    if (r < lo || r > hi) return op == BinOp::Sub ? "error: Numerical underflow" : "error: Numerical overflow";
    return text(r);
}

// i64 and u64 operands mix on the inline paths as on the general one: every operator, its
// compound assignment and `x + k` / `x - k` on every pair of boundary integers of both kinds,
// in the free and the counted loop, against the arithmetic worked out in 128 bits; `==` too.
TEST(Arithmetic, MixedIntegerKindsAtTheBoundaries) {
    // The values sit on both sides of each limit: 2^63 - 1 occurs in both kinds, and 2^63 is the
    // first u64 that no longer converts to i64.
    const Value operands[] = {i(INT64_MIN), i(-1), i(0), i(1), i(2), i(INT64_MAX),
                              u(0), u(1), u(2), u(INT64_MAX), u(uint64_t{INT64_MAX} + 1), u(UINT64_MAX)};
    const std::pair<Op, BinOp> ops[] = {{Op::Add, BinOp::Add}, {Op::Sub, BinOp::Sub}, {Op::Mul, BinOp::Mul},
                                        {Op::Div, BinOp::Div}, {Op::Rem, BinOp::Rem}};
    UnitBuilder ub;
    {
        // fn assign_<op>(a, b) { a op= b; a } and fn imm<k + 1>(a) { a + k }
        for (auto [op, bin] : ops) {
            FunctionBuilder fb = ub.function({std::string("assign_") + op_name(op)}, 2);
            fb.emit(Op::AssignOp, 0, 1, static_cast<uint16_t>(bin));
            fb.emit(Op::Return, 0);
            fb.finish();
        }
        for (int32_t k : {1, -1, 2}) {
            // The name uses k + 1 so that it has no minus sign: -1, 1 and 2 give imm0, imm2 and
            // imm3. The call below has to build it in the same way.
            FunctionBuilder fb = ub.function({"imm" + std::to_string(k + 1)}, 1);
            uint16_t r = fb.reg();
            fb.emit(Op::AddImm, r, 0, 0, k);
            fb.emit(Op::Return, r);
            fb.finish();
        }
    }
    auto unit = ub.build();
    // The second count is one below unlimited, so it is a real budget that must be counted down,
    // yet too large to run out here.
    for (int64_t count : {budget::kUnlimited, budget::kUnlimited - 1}) {
        budget::Scope budget(count);
        for (const Value& a : operands) {
            for (const Value& b : operands) {
                // The kind is written after unsigned operands because 1 and 1u64 have the same
                // debug text.
                const std::string pair = debug_text(a) + (a.tag() == Tag::U64 ? "u64 " : " ") + debug_text(b) +
                                         (b.tag() == Tag::U64 ? "u64" : "");
                for (auto [op, bin] : ops) {
                    EXPECT_EQ(binary(op, a, b).text, integer_result(bin, a, b)) << op_name(op) << " " << pair;
                    EXPECT_EQ(run(unit, std::string("assign_") + op_name(op), {a, b}).text, integer_result(bin, a, b))
                        << op_name(op) << "= " << pair;
                }
                const std::string sub = integer_result(BinOp::Sub, a, b);
                // Equality is derived from the difference. A failed conversion is the same error
                // for `==`, and a difference of 0 means equal. An underflow only says that the
                // values differ: 0u64 - 1u64 fails as a subtraction, but the comparison is simply
                // false.
                const std::string equal = sub.starts_with("error: Failed") ? sub : sub == "0" ? "true" : "false";
                EXPECT_EQ(binary(Op::Eq, a, b).text, equal) << "== " << pair;
            }
            for (int32_t k : {1, -1, 2}) {
                // A negative k is expected to act as a subtraction of its magnitude. So 1u64 with
                // k = -1 gives 0 instead of failing to convert -1, and the i64 minimum with k = -1
                // reports an underflow, where an addition would report an overflow.
                const std::string expected = integer_result(k < 0 ? BinOp::Sub : BinOp::Add, a, i(k < 0 ? -k : k));
                EXPECT_EQ(run(unit, "imm" + std::to_string(k + 1), {a}).text, expected) << debug_text(a) << " + " << k;
            }
        }
    }
}

TEST(Arithmetic, AsConversions) {
    UnitBuilder ub;
    for (auto [name, type] : {std::pair{"to_i64", &types::I64}, std::pair{"to_u64", &types::U64},
                              std::pair{"to_f64", &types::F64}}) {
        FunctionBuilder fb = ub.function({name}, 1);
        uint16_t r = fb.reg();
        // The target type is passed as the number that ub.hash returns for its hash, in the
        // instruction's last operand.
        fb.emit(Op::As, r, 0, 0, static_cast<int32_t>(ub.hash(type->hash)));
        fb.emit(Op::Return, r);
        fb.finish();
    }
    auto unit = ub.build();
    // A float loses its fraction toward zero, stops at the largest i64 when it is too big, and
    // gives 0 for NaN. Between the integer kinds the bits are kept, so -1 becomes 2^64 - 1 and
    // back, where the operators above would report a failed conversion.
    EXPECT_EQ(run(unit, "to_i64", {f(-3.9)}).text, "-3");
    EXPECT_EQ(run(unit, "to_i64", {f(1e300)}).text, "9223372036854775807");
    EXPECT_EQ(run(unit, "to_i64", {f(NAN)}).text, "0");
    EXPECT_EQ(run(unit, "to_u64", {i(-1)}).text, "18446744073709551615");
    EXPECT_EQ(run(unit, "to_i64", {u(UINT64_MAX)}).text, "-1");
    EXPECT_EQ(run(unit, "to_f64", {i(3)}).text, "3.0");
    EXPECT_EQ(run(unit, "to_i64", {Value::character('a')}).text, "error: Operation `::std::char as ::std::i64` is not supported");
}

}  // namespace
}  // namespace rune::testing
