// Equality and ordering: mixing kinds is an error, not false.
#include <algorithm>

#include "harness.h"

namespace rune::testing {
namespace {

// A row holds one op, its two operands and the text that `binary` must give for them: the result's
// Debug text, or "error: " and the message. Answers and errors share the one column, so a row that
// should fail cannot pass by giving false.
struct CompareCase {
    Op op;
    Value a, b;
    std::string expected;
};

// The left operand picks the rule, so swapping the sides can change the outcome: `1 == 1.0`
// complains that the right side is not an integer, while `1.0 == 1` is an unsupported operation.
// Some kinds do meet: i64 beside u64 compares by value, and a Vec equals a tuple of the same
// items.
TEST(Compare, EqualityAndOrderingTable) {
    // `u(1) == i(-1)` fails because the right side is converted to the left side's u64, which
    // cannot hold -1. None orders below Some, and Ok below Err whatever they hold: Ok(9) < Err(0).
    const CompareCase cases[] = {
        {Op::Eq, i(1), i(1), "true"},
        {Op::Eq, i(1), u(1), "true"},
        {Op::Eq, u(1), i(-1), "error: Failed to convert value `-1` to integer `u64`"},
        {Op::Eq, i(1), f(1.0), "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::f64`"},
        {Op::Eq, f(1.0), i(1), "error: Unsupported binary operation `PARTIAL_EQ` on `::std::f64` and `::std::i64`"},
        {Op::Eq, Value::boolean(true), i(1), "error: Unsupported binary operation `PARTIAL_EQ` on `::std::bool` and `::std::i64`"},
        {Op::Eq, i(1), Value(), "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::tuple::Tuple`"},
        {Op::Eq, i(1), str("1"), "error: Expected an integer on the right side, like the left side's `::std::i64`, but found `::std::string::String`"},
        {Op::Eq, Value(), vec({}), "error: Unsupported binary operation `PARTIAL_EQ` on `::std::tuple::Tuple` and `::std::vec::Vec`"},
        {Op::Eq, Value::empty(), i(1), "error: Unsupported binary operation `PARTIAL_EQ` on `empty` and `::std::i64`"},
        {Op::Eq, f(NAN), f(NAN), "false"},
        {Op::Neq, f(NAN), f(NAN), "true"},
        {Op::Eq, Value(), Value(), "true"},
        {Op::Eq, str("a"), str("a"), "true"},
        {Op::Eq, str("a"), str("ab"), "false"},
        {Op::Neq, str("op"), str("num"), "true"},
        {Op::Neq, str(""), str(""), "false"},
        {Op::Eq, str("a"), i(1), "error: Expected type `::std::string::String` but found `::std::i64`"},
        {Op::Eq, vec({i(1), str("x")}), vec({i(1), str("x")}), "true"},
        {Op::Eq, vec({i(1)}), tup({i(1)}), "true"},
        {Op::Eq, vec({i(1)}), vec({i(1), i(2)}), "false"},
        {Op::Eq, tup({i(1), i(2)}), tup({i(1), i(2)}), "true"},
        {Op::Eq, obj({{"a", i(1)}, {"b", i(2)}}), obj({{"b", i(2)}, {"a", i(1)}}), "true"},
        {Op::Eq, obj({{"a", i(1)}}), obj({{"a", i(2)}}), "false"},
        {Op::Eq, make_some(i(1)), make_some(i(1)), "true"},
        {Op::Eq, make_some(i(1)), make_none(), "false"},
        {Op::Eq, make_ok(i(1)), make_err(i(1)), "false"},
        {Op::Eq, make_some(i(1)), make_ok(i(1)), "error: Expected type `::std::option::Option` but found `::std::result::Result`"},
        {Op::Lt, i(1), i(2), "true"},
        {Op::Lt, i(-1), u(2), "true"},
        {Op::Ge, u(3), i(3), "true"},
        {Op::Lt, f(NAN), f(1.0), "false"},
        {Op::Ge, f(NAN), f(1.0), "false"},
        {Op::Lt, str("abc"), str("abd"), "true"},
        {Op::Lt, vec({i(1), i(2)}), vec({i(1), i(3)}), "true"},
        {Op::Gt, vec({i(1), i(2)}), vec({i(1)}), "true"},
        {Op::Lt, make_none(), make_some(i(0)), "true"},
        {Op::Lt, make_ok(i(9)), make_err(i(0)), "true"},
        {Op::Lt, Value::character('a'), Value::character('b'), "true"},
        {Op::Lt, f(1.0), i(2), "error: Unsupported binary operation `PARTIAL_CMP` on `::std::f64` and `::std::i64`"},
        {Op::Le, str("a"), i(1), "error: Expected type `::std::string::String` but found `::std::i64`"},
    };
    // All rows are checked by this one statement, so the message has to name the op and both
    // operands to show which row failed.
    for (const CompareCase& c : cases)
        EXPECT_EQ(binary(c.op, c.a, c.b).text, c.expected) << op_name(c.op) << " " << debug_text(c.a) << " " << debug_text(c.b);
}

// Each ordering op has a body of its own, with two integers worked out inline and other
// numbers through the general order: every op on every pair of a few integers and of a few
// floats (signed zeros, infinities, NaN) gives C++'s answer, in the free and the counted loop.
TEST(Compare, OrderingOpsOnNumbers) {
    // The two ends of i64 catch an ordering worked out by subtraction: INT64_MIN - 1 does not fit
    // in i64.
    const int64_t ints[] = {INT64_MIN, -1, 0, 1, INT64_MAX};
    // 0.0 and -0.0 are equal, so `<` is false and `<=` is true between them. NaN makes all four
    // ops false, so `>=` cannot be answered as the opposite of `<`.
    const double floats[] = {-INFINITY, -0.0, 0.0, 1.5, NAN};
    // Integers have a function of their own because the conversion from int64_t to double rounds
    // beyond 2^53, and the expected answer must not depend on that.
    struct Relation {
        Op op;
        bool (*holds)(double, double);
        bool (*holds_i64)(int64_t, int64_t);
    };
    const Relation relations[] = {
        {Op::Lt, [](double a, double b) { return a < b; }, [](int64_t a, int64_t b) { return a < b; }},
        {Op::Le, [](double a, double b) { return a <= b; }, [](int64_t a, int64_t b) { return a <= b; }},
        {Op::Gt, [](double a, double b) { return a > b; }, [](int64_t a, int64_t b) { return a > b; }},
        {Op::Ge, [](double a, double b) { return a >= b; }, [](int64_t a, int64_t b) { return a >= b; }},
    };
    auto text = [](bool b) { return std::string(b ? "true" : "false"); };
    // The budget chooses the loop: kUnlimited runs uncounted, and one less has to be counted. Each
    // of the two passes makes 4 * (25 + 25) = 200 comparisons.
    for (int64_t count : {budget::kUnlimited, budget::kUnlimited - 1}) {
        budget::Scope budget(count);
        for (const Relation& r : relations) {
            for (int64_t a : ints)
                for (int64_t b : ints)
                    EXPECT_EQ(binary(r.op, i(a), i(b)).text, text(r.holds_i64(a, b))) << op_name(r.op) << " " << a << " " << b;
            // Integers and floats are not paired with each other here: `1.0 < 2` is an error, as
            // the table above has it, and not an answer to hold against C++'s.
            for (double a : floats)
                for (double b : floats)
                    EXPECT_EQ(binary(r.op, f(a), f(b)).text, text(r.holds(a, b))) << op_name(r.op) << " " << a << " " << b;
        }
    }
}

// The unit is put together op by op, without source text: three type records, then a function that
// builds one of them by its first argument. The values it returns are compared from outside,
// through `binary`.
TEST(Compare, ScriptStructs) {
    UnitBuilder ub;
    TypeRecord point;
    point.type = TypeInfo{hash_type("Point"), "Point"};
    point.fields = {"x", "y"};
    uint32_t p = ub.type(point);
    // Circle and Nothing carry the same type hash, that of Shape, and differ in variant_hash. This
    // is why comparing the two gives false instead of an error.
    TypeRecord circle;
    circle.type = TypeInfo{hash_type("Shape"), "Shape::Circle"};
    circle.variant_hash = hash_type("Shape::Circle");
    circle.shape = TypeRecord::Shape::Tuple;
    circle.arity = 1;
    uint32_t c = ub.type(circle);
    TypeRecord nothing;
    nothing.type = TypeInfo{hash_type("Shape"), "Shape::Nothing"};
    nothing.variant_hash = hash_type("Shape::Nothing");
    nothing.shape = TypeRecord::Shape::Unit;
    uint32_t n = ub.type(nothing);
    // fn make(kind, a, b): builds Point(a, b), Circle(a) or Nothing by kind.
    FunctionBuilder fb = ub.function({"make"}, 3);
    uint16_t out = fb.reg();
    // Struct takes its fields from registers that follow one another, so Point's two need an
    // adjacent pair; Circle fills only the first. The arguments kind, a and b are read from
    // registers 0, 1 and 2.
    uint16_t t = fb.regs(2);
    uint16_t k = fb.reg();
    auto circle_label = fb.label();
    auto nothing_label = fb.label();
    // k holds the constant and then the result of the comparison, so a constant has to be loaded
    // again before the second test. Kind 1 jumps to Circle, 2 to Nothing, and 0 falls through both
    // jumps to Point.
    fb.emit(Op::LoadInt, k, 0, 0, 1);
    fb.emit(Op::Eq, k, 0, k);
    fb.emit_jump(Op::JumpIfTrue, circle_label, k);
    fb.emit(Op::LoadInt, k, 0, 0, 2);
    fb.emit(Op::Eq, k, 0, k);
    fb.emit_jump(Op::JumpIfTrue, nothing_label, k);
    fb.emit(Op::Move, t, 1);
    fb.emit(Op::Move, t + 1, 2);
    // The last operand is the index that `ub.type` returned for the record, which ties this op to
    // Point.
    fb.emit(Op::Struct, out, t, 0, static_cast<int32_t>(p));
    fb.emit(Op::Return, out);
    fb.bind(circle_label);
    fb.emit(Op::Move, t, 1);
    fb.emit(Op::Struct, out, t, 0, static_cast<int32_t>(c));
    fb.emit(Op::Return, out);
    fb.bind(nothing_label);
    // Nothing has no fields, so t is named here without having been written on this path.
    fb.emit(Op::Struct, out, t, 0, static_cast<int32_t>(n));
    fb.emit(Op::Return, out);
    fb.finish();
    auto unit = ub.build();
    Vm vm(Context::with_std(), unit);
    auto make = [&](int64_t kind, Value a, Value b) { return *vm.call(hash_path_text("make"), {i(kind), a, b}); };
    // p1 and p2 come from separate calls, so their equality rests on their fields and not on being
    // one object. p3 differs from them in y alone.
    Value p1 = make(0, i(1), i(2)), p2 = make(0, i(1), i(2)), p3 = make(0, i(1), i(3));
    Value c1 = make(1, f(1.5), Value()), n1 = make(2, Value(), Value());
    EXPECT_EQ(debug_text(p1), "Point {x: 1, y: 2}");
    EXPECT_EQ(debug_text(c1), "Shape::Circle (1.5)");
    EXPECT_EQ(debug_text(n1), "Shape::Nothing");
    EXPECT_EQ(binary(Op::Eq, p1, p2).text, "true");
    EXPECT_EQ(binary(Op::Eq, p1, p3).text, "false");
    // Two variants of one type are unequal, which is an answer; the next check, of a Point beside
    // a Circle, crosses types and is an error.
    EXPECT_EQ(binary(Op::Eq, c1, n1).text, "false");
    EXPECT_EQ(binary(Op::Eq, p1, c1).text, "error: Unsupported binary operation `PARTIAL_EQ` on `Point` and `Shape::Circle`");
    EXPECT_EQ(p1.type_hash(), hash_type("Point"));
    EXPECT_EQ(c1.type_hash(), n1.type_hash());
}

// `sort` needs a total order, so the NaN that merely makes `<` false is an error here. Both
// messages put the later item on the left: [1.0, NaN] names NaN first, and in [1, "a"] it is the
// String that expects its like.
TEST(Compare, SortUsesTotalOrder) {
    EXPECT_EQ(method("sort", {vec({f(1.0), f(NAN)})}).text,
              "error: Cannot perform a comparison of the floats NaN and 1");
    EXPECT_EQ(method("sort", {vec({i(1), str("a")})}).text,
              "error: Expected type `::std::string::String` but found `::std::i64`");
    // `sort` gives back unit and changes the Vec that v refers to, so the new order is read
    // through v afterwards.
    Value v = vec({i(3), i(1), i(2)});
    EXPECT_EQ(method("sort", {v}).text, "()");
    EXPECT_EQ(debug_text(v), "[1, 2, 3]");
    EXPECT_EQ(method("cmp", {i(1), i(2)}).text, "Less");
    // `partial_cmp` can say None for a pair without an order, so NaN is no error here.
    EXPECT_EQ(method("partial_cmp", {f(NAN), f(1.0)}).text, "None");
    EXPECT_EQ(method("max", {str("a"), str("b")}).text, "\"b\"");
}

// Vecs of only integers or only floats take a sort of their own (by comparisons when short,
// by radix when long), in the Vec's own buffer: it must give ops::cmp's order, keep equal floats
// (0.0, -0.0) in their order, leave the capacity and the memory count as they were, and leave
// NaN to its error.
TEST(Compare, SortOfNumbersKeepsTheOrderAndStability) {
    // The seed is fixed, so each run sorts the same items and a failure can be repeated.
    uint64_t seed = 7;
    auto next = [&] { return seed = seed * 6364136223846793005u + 1442695040888963407u; };
    const double specials[] = {0.0, -0.0, 1.5, -1.5, INFINITY, -INFINITY, 5e-324, -5e-324, 1e308, -1e308};
    for (size_t n : {2u, 3u, 17u, 255u, 256u, 2000u}) {
        // Keys differing in all 8 bytes, in 3 (an odd count of radix passes) and in none.
        std::vector<Value> ints, floats, narrow, same;
        for (size_t k = 0; k < n; ++k) {
            uint64_t r = next();
            // Every fifth item is an end of i64, by turns: INT64_MIN at 0 and 10, INT64_MAX at 5
            // and 15. That gives the longer Vecs repeated keys at both extremes.
            ints.push_back(i(k % 5 == 0 ? (k % 10 == 0 ? INT64_MIN : INT64_MAX) : static_cast<int64_t>(r)));
            // `r >> 11` leaves 53 bits, which a double holds exactly; the exponent then runs from
            // -150 to 49 and the lowest bit of r sets the sign. NaN is left out, as it would break
            // the comparator below.
            floats.push_back(f(k % 3 == 0 ? specials[r % 10] : std::ldexp(static_cast<double>(r >> 11), static_cast<int>(r % 200) - 150) * (r & 1 ? -1 : 1)));
            narrow.push_back(i(static_cast<int64_t>(r % (1 << 20))));
            same.push_back(i(7));
        }
        for (std::vector<Value>* items : {&ints, &floats, &narrow, &same}) {
            std::vector<Value> expected = *items;
            // `<` treats 0.0 and -0.0 as equal, so the stable sort leaves them in their first
            // order, which is the order the script's sort must keep.
            std::stable_sort(expected.begin(), expected.end(), [](const Value& x, const Value& y) {
                return x.tag() == Tag::I64 ? x.as_i64() < y.as_i64() : x.as_f64() < y.as_f64();
            });
            // The room for 2n items gives the capacity check below something to lose: a sort that
            // swapped in a buffer of just n items would show.
            std::vector<Value> with_room = *items;
            with_room.reserve(2 * n);
            memory::Scope limit(int64_t(1) << 30);
            Value v = vec(std::move(with_room));
            // The address is taken once the items are in v and before the sort, so that the two
            // can be compared afterwards.
            const Value* buffer = v.as<VecObj>()->items.data();
            const int64_t before = memory::used();
            ASSERT_EQ(method("sort", {v}).text, "()");
            EXPECT_EQ(memory::used(), before);
            const std::vector<Value>& sorted = v.as<VecObj>()->items;
            ASSERT_EQ(sorted.size(), n);
            EXPECT_EQ(sorted.data(), buffer);  // sorted where it was, no second buffer
            EXPECT_EQ(sorted.capacity(), 2 * n);
            for (size_t k = 0; k < n; ++k) {
                ASSERT_EQ(sorted[k].tag(), expected[k].tag());
                // The raw bits are compared because 0.0 == -0.0 would hide two zeros that had
                // changed places.
                ASSERT_EQ(sorted[k].raw(), expected[k].raw()) << "n = " << n << ", at " << k;
            }
        }
    }
    // The items fall from 300 to 1 with the NaN last, so the four before it are 4, 3, 2 and 1.
    std::vector<Value> with_nan;
    for (int k = 0; k < 300; ++k) with_nan.push_back(f(300 - k));
    with_nan.push_back(f(NAN));
    Value v = vec(with_nan);
    // The NaN, last, is first compared with the largest of the four items before it.
    EXPECT_EQ(method("sort", {v}).text, "error: Cannot perform a comparison of the floats NaN and 4");
    // Every number still there once, in whatever order the sort had reached.
    const auto bits = [](const std::vector<Value>& items) {
        std::vector<uint64_t> raw;
        for (const Value& x : items) raw.push_back(x.raw());
        std::sort(raw.begin(), raw.end());
        return raw;
    };
    // NaN is not equal to itself, so the items are compared as sorted bit patterns, which also
    // shows a lost or doubled item.
    EXPECT_EQ(bits(v.as<VecObj>()->items), bits(with_nan));
    Value mixed = vec({i(3), u(1), i(2)});  // not all of one kind: the general sort
    EXPECT_EQ(method("sort", {mixed}).text, "()");
    EXPECT_EQ(debug_text(mixed), "[1, 2, 3]");
}

}  // namespace
}  // namespace rune::testing
