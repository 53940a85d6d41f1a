// Shallow views and one-line texts of script values.
#include <cmath>

#include <gtest/gtest.h>

#include "harness.h"
#include "rune/value_helpers.h"
#include "rune/value_view.h"

namespace rune::testing {
namespace {

// A container is labelled by its size, but a tuple shows up to three items and then `…`, so the
// six-item tuple stops after `"a"`. An item that is itself a tuple or an object shrinks to `…`. An
// unsigned integer prints as a number only while it fits in 64 signed bits: 9223372036854775807u64
// does, and 18446744073709551615u64 falls back to its type name.
TEST(RuneValueView, Labels) {
    struct Case {
        const char* script;
        const char* label;
    };
    const Case cases[] = {
        {"#{}", "{0 fields}"},
        {"#{a: 1, b: [2]}", "{2 fields}"},
        {"[]", "[0]"},
        {"[1, 2, 3]", "[3]"},
        {"()", "()"},
        {"(1, 2.5, \"a\", [1], 5, 6)", "(1, 2.5, \"a\", …)"},
        {"((1,), #{})", "(…, …)"},
        {"-3", "-3"},
        {"9223372036854775807u64", "9223372036854775807"},
        {"18446744073709551615u64", "::std::u64"},
        {"2.0", "2.0"},
        {"-2.0", "-2.0"},
        {"-0.0", "-0.0"},
        {"2.5", "2.5"},
        {"1.0 / 3.0", "0.3333"},
        {"0.00001", "0."},
        {"1e15", "1000000000000000."},
        {"1e20", "100000000000000000000."},
        {"0.0 / 0.0", "NaN"},
        {"-1.0 / 0.0", "-inf"},
        {"true", "true"},
        {"\"\"", "\"\""},
        {"\"a\\n\\\"b\\\\\\t\\r\\0\\u{7}é\"", "\"a\\n\\\"b\\\\\\t\\r\\0\\u{7}é\""},
        {"'x'", "::std::char"},
        {"Some(1)", "::std::option::Option"},
        {"|| 1", "::std::ops::Function"},
        {"User { a: 1 }", "User"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_label(script_value(c.script, "struct User { a }")), c.label) << c.script;
}

TEST(RuneValueView, LongStringsAreCutInTheirLabel) {
    // 999 ASCII bytes, then a two-byte character across the cut.
    const std::string text = std::string(999, 'a') + "é" + std::string(5000, 'b');
    // The two-byte character fills bytes 999 and 1000, counted from zero, so a cut after 1000
    // bytes would split it. It is dropped whole, which leaves 999 bytes before the `…`.
    EXPECT_EQ(value_label(make_string(text)), "\"" + std::string(999, 'a') + "…\"");
    EXPECT_EQ(value_label(make_tuple({make_string(text)})), "(\"" + std::string(999, 'a') + "…\")");
    // A string of exactly the limit is shown in full; only a longer one gets the `…`.
    const std::string whole(kLabelTextBytes, 'c');
    EXPECT_EQ(value_label(make_string(whole)), "\"" + whole + "\"");
}

TEST(RuneValueView, ObjectFieldsSortedAndShared) {
    Value o = script_value("#{b: 1, a: [1], ab: 2}");
    ValueView view = value_view(o);
    ASSERT_EQ(view.kind, ValueView::Kind::Object);
    // This has to stop the test on failure, because the lines below index three fields. The script
    // writes them as b, a, ab, and the view orders them by key.
    ASSERT_EQ(view.fields.size(), 3u);
    EXPECT_EQ(view.fields[0].first, "a");
    EXPECT_EQ(view.fields[1].first, "ab");
    EXPECT_EQ(view.fields[2].first, "b");
    // Parts are new handles to the same objects, not copies.
    EXPECT_EQ(view.fields[0].second.heap(), o.as<ObjectObj>()->map.get("a")->heap());
}

TEST(RuneValueView, Kinds) {
    EXPECT_EQ(value_view(Value::u64(5)).kind, ValueView::Kind::Int);
    EXPECT_EQ(value_view(Value::u64(5)).integer, 5);
    EXPECT_EQ(value_view(Value::f64(1.0)).kind, ValueView::Kind::Float);
    EXPECT_EQ(value_view(Value::i64(1)).kind, ValueView::Kind::Int);
    EXPECT_EQ(value_view(script_value("(1, 2)")).items.size(), 2u);
    EXPECT_EQ(value_view(script_value("\"hi\"")).text, "hi");
    EXPECT_EQ(value_view(Value()).kind, ValueView::Kind::Unit);
    // A default Value is the unit, while an empty one is a state of its own that the view reports
    // through its text.
    EXPECT_EQ(value_view(Value::empty()).text, "empty");
}

}  // namespace
}  // namespace rune::testing
