// The standard library surface, one table per module.
#include "harness.h"

namespace rune::testing {
namespace {

// Calls library methods by name through the harness and compares the text of the result, or of the
// error, with the expected string. Most tests hand `check` a table whose rows run from top to
// bottom; rows that name the same Value work on one shared object, so a later row sees what an
// earlier insert or remove did. Iterators are drained by `collected` before they are compared.
// Library functions used as callbacks are looked up by path hash and wrapped by `native_fn`. Where
// a test needs particular instructions, it builds a small unit by hand and runs that.
Value native_fn(std::string_view path) {
    auto* f = new FunctionObj();
    f->native = Context::with_std()->lookup(hash_path_text(path));
    EXPECT_TRUE(f->native) << path;
    return Value::adopt(f);
}

// The bound that a kind lacks is passed as a default Value: `From` has no end and `To` has no
// start.
Value range(RangeKind k, Value a, Value b) { return Value::adopt(new RangeObj(k, a, b)); }

// `collect` picks what it builds from a type parameter; this one asks for a Vec. The iterator
// tests also pass the hashes of String, Object and Tuple in the same place.
Hash collect_vec() { return types::Vec.hash; }

// One method call and the text it must give. `args[0]` is the receiver, so `args` must not be
// empty. `params` holds type hashes for methods such as `parse` and `to`. An initializer_list does
// not own its elements, so a table has to be written inside the call to `check`; in a named vector
// the hashes would be gone before the rows ran.
struct StdlibCase {
    const char* name;
    std::vector<Value> args;
    std::string expected;
    std::initializer_list<Hash> params = {};
};

// EXPECT lets the remaining rows run after a mismatch. The receiver is printed only when a row
// fails, and after the call, so for a method that changes it the message shows the changed state.
void check(const std::vector<StdlibCase>& cases) {
    for (const StdlibCase& c : cases)
        EXPECT_EQ(method(c.name, c.args, c.params).text, c.expected) << c.name << " on " << debug_text(c.args[0]);
}

// Runs an iterator method chain's final collect.
std::string collected(Value iterator) { return method("collect", {iterator}, {collect_vec()}).text; }

// Lengths and positions count UTF-8 bytes. The `é` in "héllo" takes bytes 1 and 2, so `len` is 6,
// `char_at` 1 finds it and `char_at` 2 lands inside it and gives None. The range 1..2 would cut it
// in half: `get` answers None, while the index operator further down panics on such a cut.
// `contains` wants a string, but `split_once` accepts a character or a string. Upper case can add
// characters, as `ß` becomes "SS".
TEST(Stdlib, String) {
    check({
        {"len", {str("héllo")}, "6"},
        {"is_empty", {str("")}, "true"},
        {"starts_with", {str("hello"), str("he")}, "true"},
        {"ends_with", {str("hello"), str("lo")}, "true"},
        {"contains", {str("hello"), str("ell")}, "true"},
        {"contains", {str("hello"), Value::character('e')}, "error: Expected type `::std::string::String` but found `::std::char`"},
        {"char_at", {str("héllo"), i(1)}, "Some('é')"},
        {"char_at", {str("héllo"), i(2)}, "None"},
        {"split_once", {str("a=b=c"), Value::character('=')}, "Some((\"a\", \"b=c\"))"},
        {"split_once", {str("abc"), str("=")}, "None"},
        {"trim", {str("  a b \n")}, "\"a b\""},
        {"trim_end", {str("  a  ")}, "\"  a\""},
        {"replace", {str("a-b-c"), str("-"), str("+")}, "\"a+b+c\""},
        {"to_uppercase", {str("héllo")}, "\"HÉLLO\""},
        {"to_lowercase", {str("ÀB")}, "\"àb\""},
        {"to_uppercase", {str("straße")}, "\"STRASSE\""},
        {"get", {str("hello"), range(RangeKind::HalfOpen, i(1), i(3))}, "Some(\"el\")"},
        {"get", {str("héllo"), range(RangeKind::HalfOpen, i(1), i(2))}, "None"},
        {"parse", {str("42")}, "Ok(42)", {types::I64.hash}},
        {"parse", {str("-7")}, "Ok(-7)", {types::I64.hash}},
        {"parse", {str("2.5")}, "Ok(2.5)", {types::F64.hash}},
        {"parse", {str("x")}, "Ok('x')", {types::Char.hash}},
        {"as_bytes", {str("hi")}, "[104, 105]"},
        {"cmp", {str("a"), str("b")}, "Less"},
    });
    // `push` changes the string behind `s` in place, giving "abc".
    Value s = str("ab");
    EXPECT_EQ(method("push", {s, Value::character('c')}).text, "()");
    // Receiver and argument are the same object here, so the append has to read its source while
    // that source grows: "abc" becomes "abcabc", once and no more.
    EXPECT_EQ(method("push_str", {s, s}).text, "()");
    EXPECT_EQ(debug_text(s), "\"abcabc\"");
    EXPECT_EQ(collected(method("split", {str("a,b,,c"), Value::character(',')}).value), "[\"a\", \"b\", \"\", \"c\"]");
    EXPECT_EQ(collected(method("split", {str("a--b"), str("--")}).value), "[\"a\", \"b\"]");
    // An empty separator matches at each character boundary, both ends included, which gives the
    // empty pieces first and last.
    EXPECT_EQ(collected(method("split", {str("ab"), str("")}).value), "[\"\", \"a\", \"b\", \"\"]");
    // A function can be the separator: it is asked about characters. Both digits cut, and as
    // "a1b2" ends on a cut, an empty piece follows "b".
    EXPECT_EQ(collected(method("split", {str("a1b2"), native_fn("::std::char::is_numeric")}).value), "[\"a\", \"b\", \"\"]");
    // Reversing goes by whole characters, not bytes, or the two bytes of `é` would come out
    // swapped.
    EXPECT_EQ(collected(method("rev", {method("chars", {str("héy")}).value}).value), "['y', 'é', 'h']");
    EXPECT_EQ(binary(Op::IndexGet, str("hello"), range(RangeKind::From, i(3), Value())).text, "\"lo\"");
    EXPECT_EQ(binary(Op::IndexGet, str("héllo"), range(RangeKind::To, Value(), i(2))).text, "error: Panicked: missing string slice");
}

// Text that does not parse is an ordinary `Err` value the script can handle, so the result does
// not start with "error: " as a failed call does.
TEST(Stdlib, StringParseErrorText) {
    std::string t = method("parse", {str("4x")}, {types::I64.hash}).text;
    EXPECT_EQ(t, "Err(::std::num::ParseIntError(\"invalid digit found in string\"))");
}

// `get` past the end is None, but -1 is an error, because the index is converted to `usize` before
// any lookup. The rows that insert, remove or pop use Vecs of their own, so `v` is still [1, 2, 3]
// for the checks below the table.
TEST(Stdlib, Vec) {
    Value v = vec({i(1), i(2), i(3)});
    check({
        {"len", {v}, "3"},
        {"get", {v, i(1)}, "Some(2)"},
        {"get", {v, i(9)}, "None"},
        {"get", {v, range(RangeKind::HalfOpen, i(1), i(3))}, "Some([2, 3])"},
        {"insert", {vec({}), i(1), i(0)}, "error: Index out of bounds, the length is `0` but the index is `1`"},
        {"remove", {vec({i(5)}), i(0)}, "5"},
        {"remove", {vec({i(5)}), i(1)}, "error: Index out of bounds, the length is `1` but the index is `1`"},
        {"pop", {vec({})}, "None"},
        {"get", {v, i(-1)}, "error: Failed to convert value `-1` to integer `usize`"},
    });
    // Unlike `get`, the index operator fails on a missing element. A missing integer is named in
    // the message; a range that runs past the end gets the shorter text.
    EXPECT_EQ(binary(Op::IndexGet, v, i(5)).text, "error: Type `::std::vec::Vec` missing integer index `5`");
    EXPECT_EQ(binary(Op::IndexGet, v, i(-1)).text, "error: Failed to convert value `-1` to integer `usize`");
    EXPECT_EQ(binary(Op::IndexGet, v, range(RangeKind::HalfOpen, i(2), i(9))).text, "error: Type `::std::vec::Vec` missing index");
    EXPECT_EQ(binary(Op::IndexGet, v, range(RangeKind::Inclusive, i(0), i(1))).text, "[1, 2]");
    EXPECT_EQ(binary(Op::IndexGet, i(1), i(0)).text, "error: The index get operation `::std::i64[::std::i64]` is not supported");

    Value w = vec({i(3), i(1)});
    // `extend` takes the range itself, with no call to `iter`: 7..9 adds 7 and 8. `resize` to 5
    // then pads the four elements with one 0.
    EXPECT_EQ(method("extend", {w, range(RangeKind::HalfOpen, i(7), i(9))}).text, "()");
    EXPECT_EQ(method("resize", {w, i(5), i(0)}).text, "()");
    EXPECT_EQ(debug_text(w), "[3, 1, 7, 8, 0]");
    EXPECT_EQ(method("sort_by", {w, native_fn("::std::i64::cmp")}).text, "()");
    EXPECT_EQ(debug_text(w), "[0, 1, 3, 7, 8]");
    // `max` returns an integer where the sort needs an Ordering, so the error comes from inside
    // the sort, after the comparator has been called.
    EXPECT_EQ(method("sort_by", {w, native_fn("::std::i64::max")}).text,
              "error: Expected type `::std::cmp::Ordering` but found `::std::i64`");
    EXPECT_EQ(debug_text(w), "[0, 1, 3, 7, 8]");  // a failed sort leaves the Vec as it was
}

// The three arguments arrive in registers 0 to 2 as container, index and value. Returning register
// 0 hands back the container, so the expected text shows the write itself. A Vec refuses an index
// past its end, while an Object takes a key it did not have.
TEST(Stdlib, IndexSet) {
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"set"}, 3);
    fb.emit(Op::IndexSet, 0, 1, 2);
    fb.emit(Op::Return, 0);
    fb.finish();
    auto unit = ub.build();
    EXPECT_EQ(run(unit, "set", {vec({i(1), i(2), i(3)}), i(1), i(9)}).text, "[1, 9, 3]");
    EXPECT_EQ(run(unit, "set", {vec({i(1), i(2), i(3)}), i(5), i(9)}).text,
              "error: Index out of bounds, the length is `3` but the index is `5`");
    EXPECT_EQ(run(unit, "set", {obj({}), str("k"), i(1)}).text, "{\"k\": 1}");
    EXPECT_EQ(run(unit, "set", {i(1), i(0), i(1)}).text,
              "error: The index set operation `::std::i64[::std::i64] = ::std::i64` is not supported");
}

// The rows depend on their order. `insert` returns the value it replaced, so "a" gives Some(1) and
// the new "b" gives None. After the last row only "a" is left, holding 2, and the index checks
// below rely on that.
TEST(Stdlib, Object) {
    Value o = obj({{"a", i(1)}});
    check({
        {"insert", {o, str("a"), i(2)}, "Some(1)"},
        {"insert", {o, str("b"), i(3)}, "None"},
        {"len", {o}, "2"},
        {"get", {o, str("b")}, "Some(3)"},
        {"contains_key", {o, str("z")}, "false"},
        {"remove", {o, str("b")}, "Some(3)"},
    });
    EXPECT_EQ(collected(method("keys", {obj({{"x", i(1)}, {"y", i(2)}})}).value), "[\"x\", \"y\"]");
    EXPECT_EQ(collected(method("iter", {obj({{"x", i(1)}})}).value), "[(\"x\", 1)]");
    EXPECT_EQ(binary(Op::IndexGet, o, str("zz")).text, "error: Missing field `zz` on `::std::object::Object`");
    EXPECT_EQ(binary(Op::IndexGet, o, str("a")).text, "2");
    // Many keys: past the linear-scan size the index takes over.
    Value big = obj({});
    for (int k = 0; k < 40; ++k) method("insert", {big, str(std::string("k").append(std::to_string(k))), i(k)});
    EXPECT_EQ(method("get", {big, str("k33")}).text, "Some(33)");
    // Taking out an early key must not upset lookups of keys added after it: `k39` went in last
    // and must still give 39. The final length is the 40 keys less this one.
    EXPECT_EQ(method("remove", {big, str("k3")}).text, "Some(3)");
    EXPECT_EQ(method("get", {big, str("k39")}).text, "Some(39)");
    EXPECT_EQ(method("len", {big}).text, "39");
}

// On an `Err`, `unwrap` and `expect` add the payload to the message, so `expect` gives "need it:
// 3"; on None there is nothing to add. `map` leaves an `Err` alone, which is why -2 does not
// become 2. `and_then` returns whatever the callback returned, so an Option can turn into a
// Result: Some("7") gives Ok(7). `is_some` looks at the variant and not at the payload.
TEST(Stdlib, OptionAndResult) {
    check({
        {"unwrap", {make_none()}, "error: Panicked: Called `Option::unwrap()` on a `None` value"},
        {"unwrap", {make_err(str("bad"))}, "error: Panicked: Called `Result::unwrap()` on an `Err` value: \"bad\""},
        {"expect", {make_none(), str("need it")}, "error: Panicked: need it"},
        {"expect", {make_err(i(3)), str("need it")}, "error: Panicked: need it: 3"},
        {"unwrap_or", {make_none(), i(5)}, "5"},
        {"map", {make_some(i(-2)), native_fn("::std::i64::abs")}, "Some(2)"},
        {"map", {make_err(i(-2)), native_fn("::std::i64::abs")}, "Err(-2)"},
        {"and_then", {make_some(str("7")), native_fn("::std::i64::parse")}, "Ok(7)"},
        {"ok_or", {make_none(), str("e")}, "Err(\"e\")"},
        {"transpose", {make_some(make_ok(i(1)))}, "Ok(Some(1))"},
        {"ok", {make_err(i(1))}, "None"},
        {"is_some", {make_some(Value())}, "true"},
        {"is_err", {make_ok(Value())}, "false"},
    });
}

TEST(Stdlib, IteratorAdapters) {
    // An iterator keeps its position, so each check makes a new one and starts at the first item
    // of `v`.
    auto it = [](Value v) { return method("iter", {v}).value; };
    Value v = vec({i(-1), i(2), i(-3), i(4)});
    EXPECT_EQ(collected(method("map", {it(v), native_fn("::std::i64::abs")}).value), "[1, 2, 3, 4]");
    EXPECT_EQ(collected(method("filter", {it(v), native_fn("::std::i64::is_positive")}).value), "[2, 4]");
    EXPECT_EQ(collected(method("enumerate", {it(vec({str("a")}))}).value), "[(0, \"a\")]");
    // The second argument of `chain` may be a plain Vec; only the receiver has to be an iterator.
    EXPECT_EQ(collected(method("chain", {it(vec({i(1)})), vec({i(2)})}).value), "[1, 2]");
    EXPECT_EQ(collected(method("skip", {it(v), i(3)}).value), "[4]");
    EXPECT_EQ(collected(method("take", {it(v), i(2)}).value), "[-1, 2]");
    EXPECT_EQ(collected(method("rev", {it(v)}).value), "[4, -3, 2, -1]");
    EXPECT_EQ(method("count", {it(v)}).text, "4");
    EXPECT_EQ(method("len", {it(v)}).text, "4");
    EXPECT_EQ(method("size_hint", {it(v)}).text, "(4, Some(4))");
    // The type parameter names the type of the result: -1 + 2 - 3 + 4 is 2. In the next check
    // INT64_MAX times 2 must fail rather than wrap.
    EXPECT_EQ(method("sum", {it(v)}, {types::I64.hash}).text, "2");
    EXPECT_EQ(method("product", {it(vec({i(INT64_MAX), i(2)}))}, {types::I64.hash}).text, "error: Numerical overflow");
    EXPECT_EQ(method("sum", {it(vec({f(0.5), f(0.25)}))}, {types::F64.hash}).text, "0.75");
    // The start value takes part in the fold: `max` goes 0, 2, 2, 4.
    EXPECT_EQ(method("fold", {it(v), i(0), native_fn("::std::i64::max")}).text, "4");
    EXPECT_EQ(method("reduce", {it(vec({})), native_fn("::std::i64::max")}).text, "None");
    EXPECT_EQ(method("find", {it(v), native_fn("::std::i64::is_positive")}).text, "Some(2)");
    EXPECT_EQ(method("any", {it(v), native_fn("::std::i64::is_positive")}).text, "true");
    EXPECT_EQ(method("all", {it(v), native_fn("::std::i64::is_positive")}).text, "false");
    // A predicate must return a bool; an integer is not taken as true or false.
    EXPECT_EQ(method("any", {it(v), native_fn("::std::i64::abs")}).text,
              "error: Expected type `::std::bool` but found `::std::i64`");
    EXPECT_EQ(method("nth", {it(v), i(2)}).text, "Some(-3)");
    // The three calls below share one iterator on purpose. `peek` shows -1 without using it up, so
    // the first `next` returns -1 again and the second moves on to 2.
    Value peek = method("peekable", {it(v)}).value;
    EXPECT_EQ(method("peek", {peek}).text, "Some(-1)");
    EXPECT_EQ(method("next", {peek}).text, "Some(-1)");
    EXPECT_EQ(method("next", {peek}).text, "Some(2)");
    // The target type decides which items fit: String joins characters and strings, and Object
    // takes key and value pairs as tuples.
    EXPECT_EQ(method("collect", {it(vec({Value::character('h'), str("i")}))}, {types::String.hash}).text, "\"hi\"");
    EXPECT_EQ(method("collect", {it(vec({tup({str("k"), i(1)})}))}, {types::Object.hash}).text, "{\"k\": 1}");
    EXPECT_EQ(method("collect", {it(vec({i(1), i(2)}))}, {types::Tuple.hash}).text, "(1, 2)");
    // A filtered iterator is not exact-size: `len` is missing on it.
    std::string len = method("len", {method("filter", {it(v), native_fn("::std::i64::is_positive")}).value}).text;
    EXPECT_EQ(len, "error: Missing instance function `len` for `::std::iter::Filter`");
    EXPECT_EQ(collected(call_path("::std::iter::once", {i(1)}).value), "[1]");
}

TEST(Stdlib, Ranges) {
    auto iter = [](Value r) { return method("iter", {r}).value; };
    EXPECT_EQ(collected(iter(range(RangeKind::HalfOpen, i(0), i(3)))), "[0, 1, 2]");
    // The bounds may differ in integer type: an unsigned 1 up to a signed 3.
    EXPECT_EQ(collected(iter(range(RangeKind::Inclusive, u(1), i(3)))), "[1, 2, 3]");
    // A start above the end gives an empty iterator, not an error.
    EXPECT_EQ(collected(iter(range(RangeKind::HalfOpen, i(3), i(0)))), "[]");
    EXPECT_EQ(collected(method("rev", {iter(range(RangeKind::Inclusive, Value::character('a'), Value::character('c')))}).value),
              "['c', 'b', 'a']");
    // `5..` has no end of its own, so `take` has to limit it before `collect` drains it.
    EXPECT_EQ(collected(method("take", {iter(range(RangeKind::From, i(5), Value())), i(2)}).value), "[5, 6]");
    // A range can hold float bounds but cannot step through them, so the error comes from `iter`
    // and not from building the range.
    EXPECT_EQ(method("iter", {range(RangeKind::HalfOpen, f(0.0), f(1.0))}).text,
              "error: Cannot build an iterator out of ::std::f64..::std::f64");
    EXPECT_EQ(method("contains", {range(RangeKind::HalfOpen, i(0), i(3)), i(3)}).text, "false");
    EXPECT_EQ(method("contains", {range(RangeKind::Inclusive, i(0), i(3)), i(3)}).text, "true");
}

// `pow` converts its exponent to `u32` first, so -1 fails before anything is multiplied.
// `wrapping_div` wraps overflow only, and a zero divisor is still an error where `checked_div`
// gives None. `max` compares a signed with an unsigned integer but refuses a float next to an
// integer. Converting 3.9 to an integer drops the fraction, `floor` of -1.5 goes down to -2.0, and
// `rem_euclid` of -1.0 by 3.0 is 2.0, as its result is not negative. `max` prefers a number to
// NaN.
TEST(Stdlib, Numbers) {
    check({
        {"pow", {i(2), i(10)}, "1024"},
        {"pow", {i(2), i(-1)}, "error: Failed to convert value `-1` to integer `u32`"},
        {"checked_add", {i(INT64_MAX), i(1)}, "None"},
        {"checked_div", {i(1), i(0)}, "None"},
        {"wrapping_add", {i(INT64_MAX), i(1)}, "-9223372036854775808"},
        {"wrapping_div", {i(1), i(0)}, "error: Division by zero"},
        {"saturating_sub", {u(1), u(2)}, "0"},
        {"saturating_mul", {i(-2), i(INT64_MAX)}, "-9223372036854775808"},
        {"signum", {i(-5)}, "-1"},
        {"max", {i(1), u(5)}, "5"},
        {"max", {i(1), f(5.0)}, "error: Expected type `::std::i64` but found `::std::f64`"},
        {"to_string", {u(7)}, "\"7\""},
        {"to", {i(3)}, "3.0", {types::F64.hash}},
        {"to", {f(3.9)}, "3", {types::I64.hash}},
        {"sqrt", {f(9.0)}, "3.0"},
        {"powf", {f(2.0), f(3.0)}, "8.0"},
        {"powi", {f(2.0), i(3)}, "8.0"},
        {"floor", {f(-1.5)}, "-2.0"},
        {"clamp", {f(5.0), f(0.0), f(1.0)}, "1.0"},
        {"rem_euclid", {f(-1.0), f(3.0)}, "2.0"},
        {"is_nan", {f(NAN)}, "true"},
        {"max", {f(1.0), f(NAN)}, "1.0"},
        {"clamp", {f(1.0), i(0), f(2.0)}, "error: Expected type `::std::f64` but found `::std::i64`"},
        {"is_alphabetic", {Value::character(U'é')}, "true"},
        {"is_numeric", {Value::character('7')}, "true"},
        {"is_whitespace", {Value::character(U'\u00a0')}, "true"},
        {"is_uppercase", {Value::character('a')}, "false"},
        {"to_digit", {Value::character('f'), i(16)}, "Some(15)"},
        {"to_digit", {Value::character('g'), i(16)}, "None"},
        {"to_i64", {Value::character('A')}, "65"},
    });
    EXPECT_EQ(call_path("::std::char::from_i64", {i(-1)}).text, "error: Numerical underflow");
    EXPECT_EQ(call_path("::std::char::from_i64", {i(0x1F600)}).text, "Some('😀')");
    // A null second entry means that some `Err` is expected, with its exact text left open. One
    // leading sign is allowed, but not two, nor a sign alone, nor a leading space. The last number
    // is INT64_MAX plus one.
    for (auto [text, parsed] : std::initializer_list<std::pair<const char*, const char*>>{
             {"12", "Ok(12)"}, {"+12", "Ok(12)"}, {"-12", "Ok(-12)"}, {"+-5", nullptr}, {"-+5", nullptr},
             {"+", nullptr}, {"", nullptr}, {" 1", nullptr}, {"9223372036854775808", nullptr}}) {
        const std::string got = call_path("::std::i64::parse", {str(text)}).text;
        if (parsed) EXPECT_EQ(got, parsed) << text;
        else EXPECT_TRUE(got.starts_with("Err(")) << text << ": " << got;
    }
    const Value* max = Context::with_std()->constant(hash_path_text("::std::i64::MAX"));
    // ASSERT ends the test here if the constant is missing, since the next line reads through the
    // pointer.
    ASSERT_TRUE(max);
    EXPECT_EQ(max->as_i64(), INT64_MAX);
    ASSERT_TRUE(Context::with_std()->constant(hash_path_text("::std::f64::consts::PI")));
}

// Integer methods overflow the way `+`, `-` and `*` do, unless their name says otherwise.
TEST(Stdlib, IntegerMethodsAtTheirBounds) {
    // 2 to the 63rd is one more than INT64_MAX, so it overflows, yet -2 to the 63rd is exactly
    // INT64_MIN and must pass; the unsigned limit lies one power higher. Bases 1 and -1 never
    // overflow, even with 4294967295, the largest `u32` exponent, and that odd exponent keeps -1
    // negative. INT64_MIN has no positive partner, so `abs` fails, `saturating_abs` stops at
    // INT64_MAX and `checked_div` by -1 gives None. Wrapping keeps the low 64 bits: INT64_MAX
    // times 2 is 2 to the 64th minus 2, which reads as -2.
    check({
        {"pow", {i(2), i(62)}, "4611686018427387904"},
        {"pow", {i(2), i(63)}, "error: Numerical overflow"},
        {"pow", {i(2), i(100)}, "error: Numerical overflow"},
        {"pow", {i(-2), i(63)}, "-9223372036854775808"},
        {"pow", {i(-2), i(64)}, "error: Numerical overflow"},
        {"pow", {i(INT64_MIN), i(1)}, "-9223372036854775808"},
        {"pow", {i(INT64_MIN), i(2)}, "error: Numerical overflow"},
        {"pow", {i(-1), u(4294967295)}, "-1"},
        {"pow", {i(0), i(0)}, "1"},
        {"pow", {u(2), i(63)}, "9223372036854775808"},
        {"pow", {u(2), i(64)}, "error: Numerical overflow"},
        {"pow", {u(1), u(4294967295)}, "1"},
        {"pow", {i(3), u(4294967296)}, "error: Failed to convert value `4294967296` to integer `u32`"},
        {"saturating_pow", {i(2), i(100)}, "9223372036854775807"},
        {"saturating_pow", {i(-2), i(101)}, "-9223372036854775808"},
        {"saturating_pow", {i(-2), i(63)}, "-9223372036854775808"},
        {"saturating_pow", {u(10), i(30)}, "18446744073709551615"},
        {"saturating_pow", {i(1), u(4294967295)}, "1"},
        {"abs", {i(INT64_MIN)}, "error: Numerical overflow"},
        {"abs", {i(-INT64_MAX)}, "9223372036854775807"},
        {"saturating_abs", {i(INT64_MIN)}, "9223372036854775807"},
        {"checked_div", {i(INT64_MIN), i(-1)}, "None"},
        {"checked_rem", {i(INT64_MIN), i(-1)}, "None"},
        {"checked_sub", {u(0), u(1)}, "None"},
        {"checked_mul", {u(UINT64_MAX), u(2)}, "None"},
        {"checked_add", {u(UINT64_MAX), u(0)}, "Some(18446744073709551615)"},
        {"wrapping_div", {i(INT64_MIN), i(-1)}, "-9223372036854775808"},
        {"wrapping_rem", {i(INT64_MIN), i(-1)}, "0"},
        {"wrapping_sub", {u(0), u(1)}, "18446744073709551615"},
        {"wrapping_mul", {i(INT64_MAX), i(2)}, "-2"},
        {"wrapping_rem", {u(5), u(0)}, "error: Division by zero"},
        {"saturating_add", {u(UINT64_MAX), u(1)}, "18446744073709551615"},
        {"saturating_sub", {i(INT64_MIN), i(1)}, "-9223372036854775808"},
        {"saturating_mul", {i(INT64_MIN), i(-1)}, "9223372036854775807"},
    });
}

TEST(Stdlib, HashMapAndHashSet) {
    // The rows below fill this one map. Integer keys match by value, so an unsigned 1 finds what a
    // signed 1 stored. NaN and Objects are refused as keys, and those failed inserts add nothing:
    // the length stays 2.
    Value m = call_path("::std::collections::hash_map::HashMap::new", {}).value;
    check({
        {"insert", {m, i(1), str("a")}, "None"},
        {"insert", {m, str("k"), i(2)}, "None"},
        {"insert", {m, i(1), str("b")}, "Some(\"a\")"},
        {"get", {m, i(1)}, "Some(\"b\")"},
        {"get", {m, u(1)}, "Some(\"b\")"},
        {"contains_key", {m, str("k")}, "true"},
        {"insert", {m, f(NAN), i(0)}, "error: Cannot perform operation on float `NaN`"},
        {"insert", {m, obj({}), i(0)}, "error: Unsupported unary operation `HASH` on ::std::object::Object"},
        {"len", {m}, "2"},
    });
    // Key 1 still comes first, although its value was replaced after "k" went in.
    EXPECT_EQ(debug_text(m), "{1: \"b\", \"k\": 2}");
    EXPECT_EQ(binary(Op::IndexGet, m, i(9)).text, "error: Type `::std::collections::hash_map::HashMap` missing index");
    EXPECT_EQ(binary(Op::IndexGet, m, str("k")).text, "2");
    // Tuples are compared by content, so the second, separately built (1, 2) counts as a
    // duplicate. -0.0 and 0.0 are one key as well, which leaves two elements.
    Value s = call_path("::std::collections::hash_set::HashSet::new", {}).value;
    check({
        {"insert", {s, tup({i(1), i(2)})}, "true"},
        {"insert", {s, tup({i(1), i(2)})}, "false"},
        {"insert", {s, f(-0.0)}, "true"},
        {"contains", {s, f(0.0)}, "true"},
        {"len", {s}, "2"},
    });
    Value a = method("collect", {method("iter", {vec({i(1), i(2), i(3)})}).value}, {types::HashSet.hash}).value;
    Value b = method("collect", {method("iter", {vec({i(2), i(4)})}).value}, {types::HashSet.hash}).value;
    EXPECT_EQ(debug_text(a), "{1, 2, 3}");
    // The results follow the order of `a`; `union` then adds what only `b` has, here 4. The same
    // two sets serve all three calls, so none of them may use its operands up.
    EXPECT_EQ(collected(method("intersection", {a, b}).value), "[2]");
    EXPECT_EQ(collected(method("difference", {a, b}).value), "[1, 3]");
    EXPECT_EQ(collected(method("union", {a, b}).value), "[1, 2, 3, 4]");
    EXPECT_EQ(binary(Op::Eq, a, method("clone", {a}).value).text, "true");
}

TEST(Stdlib, OutputGoesToTheSink) {
    auto sink = std::make_shared<OutputBuffer>();
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"main"}, 0);
    uint16_t r = fb.reg();
    // `Call` gets the first argument register and a count, so the arguments must sit in
    // neighbouring registers: one is used for `println` and all three for `dbg`.
    uint16_t args = fb.regs(3);
    fb.emit(Op::LoadStr, args, 0, 0, static_cast<int32_t>(ub.string("hello")));
    fb.emit(Op::Call, r, args, 1, static_cast<int32_t>(ub.call_site(hash_path_text("::std::io::println"))));
    // `println` has already run by now, so its argument register can be filled again.
    fb.emit(Op::LoadStr, args, 0, 0, static_cast<int32_t>(ub.string("a")));
    fb.emit(Op::LoadConst, args + 1, 0, 0, static_cast<int32_t>(ub.constant(Value::f64(0.00005))));
    fb.emit(Op::LoadUnit, args + 2);
    fb.emit(Op::Call, r, args, 3, static_cast<int32_t>(ub.call_site(hash_path_text("::std::io::dbg"))));
    fb.emit(Op::Return, r);
    fb.finish();
    EXPECT_EQ(run(ub.build(), "main", {}, sink).text, "()");  // dbg returns unit
    // `println` writes the bare text, while `dbg` writes the debug form of each argument on a line
    // of its own: quotes around "a", 0.00005 as 5e-5, and () for unit.
    EXPECT_EQ(sink->take(), "hello\n\"a\"\n5e-5\n()\n");
    EXPECT_EQ(call_path("::std::panic", {str("boom")}).text, "error: Panicked: boom");
    EXPECT_EQ(call_path("::std::any::type_name_of_val", {make_some(i(1))}).text, "\"::std::option::Option\"");
}

}  // namespace
}  // namespace rune::testing
