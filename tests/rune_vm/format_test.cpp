// Display and Debug texts, float layout and format specs.
#include "harness.h"

namespace rune::testing {
namespace {

// Runs a one-argument function that puts its argument through a `Template` instruction and returns
// the text. A failed run yields the error text instead, so a table row can expect either outcome
// as a plain string.
std::string display_text(const Value& v) {
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"show"}, 1);
    uint16_t r = fb.reg();
    fb.emit(Op::Template, r, 0, 1);
    fb.emit(Op::Return, r);
    fb.finish();
    Outcome o = run(ub.build(), "show", {v});
    if (o.error) return o.text;
    return o.value.as<StringObj>()->s;
}

TEST(Format, DisplayAndDebugTable) {
    struct Case {
        Value v;
        std::string display, debug;
    };
    // Prefix of the error expected for values with no Display text; each such row appends the type
    // name in backquotes. The unit value `()` reports the Tuple type there, although its Debug
    // text works.
    const std::string no_display = "error: Missing protocol function `DISPLAY_FMT` for ";
    const Case cases[] = {
        {Value(), no_display + "`::std::tuple::Tuple`", "()"},
        {Value::boolean(true), "true", "true"},
        {Value::character('a'), "a", "'a'"},
        {Value::character('\''), "'", "'\\''"},
        {Value::character('\n'), "\n", "'\\n'"},
        {i(42), "42", "42"},
        {u(42), "42", "42"},
        {i(-7), "-7", "-7"},
        {f(1.0), "1.0", "1.0"},
        {f(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004"},
        {str("hi\n"), "hi\n", "\"hi\\n\""},
        {str("q\"'\\"), "q\"'\\", "\"q\\\"'\\\\\""},
        {vec({i(1), str("a")}), no_display + "`::std::vec::Vec`", "[1, \"a\"]"},
        {tup({i(1), i(2)}), no_display + "`::std::tuple::Tuple`", "(1, 2)"},
        {tup({i(1)}), no_display + "`::std::tuple::Tuple`", "(1)"},
        {obj({{"a", i(1)}, {"b", str("x")}}), no_display + "`::std::object::Object`", "{\"a\": 1, \"b\": \"x\"}"},
        {make_some(i(1)), no_display + "`::std::option::Option`", "Some(1)"},
        {make_none(), no_display + "`::std::option::Option`", "None"},
        {make_ok(i(1)), no_display + "`::std::result::Result`", "Ok(1)"},
        {make_err(str("e")), no_display + "`::std::result::Result`", "Err(\"e\")"},
        {make_bytes("hi"), no_display + "`::std::bytes::Bytes`", "[104, 105]"},
        {Value::ordering(Ordering::Less), no_display + "`::std::cmp::Ordering`", "Less"},
        {Value::empty(), no_display + "`empty`", "<empty>"},
        {vec({f(0.5), f(0.00005)}), no_display + "`::std::vec::Vec`", "[0.5, 5e-5]"},
    };
    // The Display check also prints the Debug text on failure, because the error rows of one type,
    // such as the two Tuple rows with elements, share the same Display text and would not show
    // which one failed.
    for (const Case& c : cases) {
        EXPECT_EQ(display_text(c.v), c.display) << c.debug;
        EXPECT_EQ(debug_text(c.v), c.debug);
    }
    // A Range's Debug text contains its address, which differs between runs, so only the part
    // before the digits is compared.
    std::string range = debug_text(Value::adopt(new RangeObj(RangeKind::HalfOpen, i(0), i(1))));
    EXPECT_TRUE(range.starts_with("<::std::ops::Range object at 0x")) << range;
}

TEST(Format, FloatLayouts) {
    struct Case {
        double v;
        const char* display;
        const char* debug;
    };
    // The two layouts part only for small values: 0.00001 is written out by Display but is `1e-5`
    // in Debug, while 0.0001 is plain in both and 1e-7 has an exponent in both. At the large end,
    // 1e15 is still written out and 1e16 is not. Comparing text also pins the sign of -0.0, which
    // `==` on doubles would miss.
    const Case cases[] = {
        {3.0, "3.0", "3.0"},
        {0.00001, "0.00001", "1e-5"},
        {0.0001, "0.0001", "0.0001"},
        {0.00005, "0.00005", "5e-5"},
        {1e-7, "1e-7", "1e-7"},
        {1e15, "1000000000000000.0", "1000000000000000.0"},
        {1e16, "1e16", "1e16"},
        {1.2345e20, "1.2345e20", "1.2345e20"},
        {-2.5, "-2.5", "-2.5"},
        {-0.0, "-0.0", "-0.0"},
        {NAN, "NaN", "NaN"},
        {INFINITY, "inf", "inf"},
        {-INFINITY, "-inf", "-inf"},
        {123456.789, "123456.789", "123456.789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_display(c.v), c.display);
        EXPECT_EQ(float_debug(c.v), c.debug);
    }
}

// Like `display_text`, but through a `Format` instruction. The spec is registered with the unit
// builder, and the instruction carries the resulting index as its immediate, so this must happen
// before `build()`.
std::string formatted(const Value& v, FormatSpec spec) {
    UnitBuilder ub;
    FunctionBuilder fb = ub.function({"fmt"}, 1);
    uint16_t r = fb.reg();
    fb.emit(Op::Format, r, 0, 0, static_cast<int32_t>(ub.format_spec(spec)));
    fb.emit(Op::Return, r);
    fb.finish();
    Outcome o = run(ub.build(), "fmt", {v});
    return o.error ? o.text : o.value.as<StringObj>()->s;
}

TEST(Format, Specs) {
    using A = FormatSpec::Align;
    using T = FormatSpec::Type;
    FormatSpec width5;
    width5.width = 5;
    EXPECT_EQ(formatted(i(42), width5), "42   ");  // left by default, numbers too
    EXPECT_EQ(formatted(str("héé"), width5), "héé  ");  // width counts chars
    FormatSpec right = width5;
    right.align = A::Right;
    right.fill = '*';
    EXPECT_EQ(formatted(str("ab"), right), "***ab");
    // Copied from `width5` rather than `right`, so the fill is still the default space: one char
    // in a width of 5 leaves four spaces, two on each side.
    FormatSpec center = width5;
    center.align = A::Center;
    EXPECT_EQ(formatted(Value::character('x'), center), "  x  ");
    // The zeros go between sign and digits: `-42` takes three of the six columns, giving `-`,
    // `000`, `42`.
    FormatSpec zero;
    zero.zero = true;
    zero.width = 6;
    EXPECT_EQ(formatted(i(-42), zero), "-00042");
    FormatSpec plus;
    plus.plus = true;
    EXPECT_EQ(formatted(i(3), plus), "+3");
    FormatSpec prec;
    prec.precision = 2;
    EXPECT_EQ(formatted(f(3.14159), prec), "3.14");
    EXPECT_EQ(formatted(i(7), prec), "7");  // precision applies to floats only
    FormatSpec hex;
    hex.type = T::LowerHex;
    EXPECT_EQ(formatted(i(255), hex), "ff");
    hex.alternate = true;
    EXPECT_EQ(formatted(i(255), hex), "0xff");
    hex.type = T::UpperHex;
    // The same spec is reused, so the alternate flag must be cleared or it would still be set for
    // the upper-case case.
    hex.alternate = false;
    EXPECT_EQ(formatted(i(255), hex), "FF");
    FormatSpec bin;
    bin.type = T::Binary;
    EXPECT_EQ(formatted(i(5), bin), "101");
    // The same number that formats as an i64 is refused as an unsigned value.
    EXPECT_EQ(formatted(u(5), bin), "error: Value cannot be formatted");
    FormatSpec dbg;
    dbg.type = T::Debug;
    EXPECT_EQ(formatted(str("a"), dbg), "\"a\"");
    EXPECT_EQ(formatted(f(0.00005), dbg), "0.00005");  // a bare float keeps the Display form
    dbg.width = 10;
    EXPECT_EQ(formatted(vec({i(1)}), dbg), "[1]");  // width ignored for other kinds
    // A default spec takes the Display route, so a Vec fails with the same error as in a template.
    EXPECT_EQ(formatted(vec({i(1)}), FormatSpec{}), "error: Missing protocol function `DISPLAY_FMT` for `::std::vec::Vec`");
}

}  // namespace
}  // namespace rune::testing
