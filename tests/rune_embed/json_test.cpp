// Script values to JSON and back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "rune/value_format.h"
#include "rune/json.h"
#include "rune/memory.h"

namespace rune::testing {
namespace {

// One item of each shape a script can declare, since the refusal message names the shape as well
// as the type.
constexpr const char* kItems = R"(
struct Unit;
struct Pair(a, b);
struct User { name }
enum Shape { Circle(r), Dot }
)";

// Folds success and failure into one string, so a table row can expect either.
std::string json_text(const Value& v) {
    auto j = to_json(v);
    return j ? j->dump() : "error: " + j.error();
}

// Options vanish in the output: `Some` is written as its content at any depth, and `None` becomes
// null like the unit value. NaN and the infinities also become null, as JSON has no numbers for
// them. Tuples and byte strings turn into arrays, and object keys keep the order in which they
// were written, `b` before `a`.
TEST(RuneJson, ScriptToJson) {
    struct Case {
        const char* script;
        const char* json;
    };
    const Case cases[] = {
        {"()", "null"},
        {"None", "null"},
        {"Some(Some(3))", "3"},
        {"true", "true"},
        {"'é'", "\"é\""},
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"-7", "-7"},
        {"18446744073709551615u64", "18446744073709551615"},
        {"1.5", "1.5"},
        {"2.0", "2.0"},
        {"0.0 / 0.0", "null"},
        {"1.0 / 0.0", "null"},
        {"-1.0 / 0.0", "null"},
        {"[1, [2, ()], (3, \"x\")]", "[1,[2,null],[3,\"x\"]]"},
        {"(1,)", "[1]"},
        {"#{b: 1, a: #{c: [true]}}", "{\"b\":1,\"a\":{\"c\":[true]}}"},
        {"b\"\\x00\\xff\"", "[0,255]"},
        {"[]", "[]"},
        {"#{}", "{}"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_text(script_value(c.script)), c.json) << c.script;
}

// An `Ok` is refused although a `Some` is accepted. The last row shows that one refused item fails
// the whole array; nothing partial comes back.
TEST(RuneJson, RefusedValues) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"i64", "cannot serialize types"},
        {"std::cmp::Ordering::Less", "cannot serialize orderings"},
        {"Unit", "cannot serialize empty struct Unit"},
        {"Pair(1, 2)", "cannot serialize tuple struct Pair"},
        {"User { name: 1 }", "cannot serialize struct User"},
        {"Shape::Circle(1.0)", "cannot serialize tuple struct Shape::Circle"},
        {"Shape::Dot", "cannot serialize empty struct Shape::Dot"},
        {"|| 1", "cannot serialize external references"},
        {"Ok(1)", "cannot serialize external references"},
        {"0..3", "cannot serialize external references"},
        {"[1, || 2]", "cannot serialize external references"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_text(script_value(c.script, kItems)), std::string("error: ") + c.error) << c.script;
    // These two values are built directly by the host, without a script.
    EXPECT_EQ(json_text(Value::empty()), "error: cannot serialize empty values");
    EXPECT_EQ(json_text(Value::hash(0x12)), "error: cannot serialize type hashes");
}

TEST(RuneJson, ValuesThatContainThemselvesAreRefused) {
    // The vector holds the object and the object holds the vector, so a plain recursive walk would
    // never end.
    Value v = script_value("let v = [1]; let o = #{v: v}; v.push(o); v");
    EXPECT_EQ(json_text(v), "error: cannot serialize a value that contains itself");
    // The same object twice, side by side, is no cycle.
    EXPECT_EQ(json_text(script_value("let a = [1]; [a, a]")), "[[1],[1]]");
    // Break the cycle so the test does not leak it.
    v.as<VecObj>()->items.clear();
}

TEST(RuneJson, JsonToScript) {
    // The numbers probe the type chosen: `1e3` is read as a float and prints as 1000.0, and the
    // last one is above the signed 64-bit maximum, so it must stay unsigned.
    Json j = Json::parse(R"({"z": null, "a": [1, -2, 2.5, 1e3, "s", true], "big": 18446744073709551615})");
    Value v = *from_json(j);
    std::string text;
    debug(v, text);
    EXPECT_EQ(text, R"({"z": (), "a": [1, -2, 2.5, 1000.0, "s", true], "big": 18446744073709551615})");
    // The debug text prints signed and unsigned integers alike, so the tag is checked separately.
    EXPECT_EQ(from_json(Json::parse("[1]"))->as<VecObj>()->items[0].tag(), Tag::I64);
    // Round trip keeps key order.
    EXPECT_EQ(to_json(v)->dump(), R"({"z":null,"a":[1,-2,2.5,1000.0,"s",true],"big":18446744073709551615})");
}

// Reading back is bounded like writing: 1000 levels of arrays or objects, not one more.
TEST(RuneJson, JsonDeeperThanTheLimitIsRefused) {
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
        // Only containers count as levels, not the innermost 1: two levels give `[[1]]` or
        // `{"a":{"a":1}}`.
        const auto nested = [&](int levels) {
            std::string text;
            for (int i = 0; i < levels; ++i) text += open;
            text += "1";
            for (int i = 0; i < levels; ++i) text += close;
            return Json::parse(text);
        };
        EXPECT_TRUE(from_json(nested(1000))) << open;
        EXPECT_EQ(from_json(nested(1001)).error(), "cannot read JSON nested deeper than 1000 levels") << open;
    }
}

TEST(RuneJson, LargeObjectsKeepTheirOrderAndLookups) {
    auto* o = new ObjectObj();
    // The test runs before the decrement, so the body sees 1999 down to 0. Inserting downwards
    // makes insertion order differ from sorted order, which would put `k0` first.
    for (int i = 2000; i-- > 0;) o->map.insert("k" + std::to_string(i), Value::i64(i));
    // The value takes over the raw pointer, so nothing deletes it here.
    const Value v = Value::adopt(o);
    const auto j = to_json(v);
    ASSERT_TRUE(j);
    ASSERT_EQ(j->size(), 2000u);
    EXPECT_EQ(j->begin().key(), "k1999");
    EXPECT_EQ((--j->end()).key(), "k0");
    EXPECT_EQ(j->at("k7"), 7);
    Value back = *from_json(*j);
    EXPECT_EQ(std::next(back.as<ObjectObj>()->map.entries().begin())->key(), "k1998");
    EXPECT_EQ(back.as<ObjectObj>()->map.get("k1500")->as_i64(), 1500);
}

// Under a memory limit a converted value counts what it holds: an object's members as much as
// a vector's items, and all of it is given back when the value goes.
TEST(RuneJson, ConvertedValuesCountAgainstTheMemoryLimit) {
    std::string members, items;
    for (int i = 0; i < 500; ++i) {
        members += fmt::format("{}\"member{}\":{}", i ? "," : "", i, i);
        items += fmt::format("{}{}", i ? "," : "", i);
    }
    for (const std::string& text : {"{" + members + "}", "[" + items + "]"}) {
        // 64 MiB is far more than either value needs; the scope is there to switch the counting
        // on, not to stop anything.
        memory::Scope limit(64 << 20);
        {
            const Value v = *from_json(Json::parse(text));
            // A lower bound: 500 slots are the least either container must hold, and an object's
            // keys come on top.
            EXPECT_GE(memory::used(), 500 * int64_t(sizeof(Value))) << text.substr(0, 20);
        }
        // The inner block has destroyed the value by now, so anything left on the count was
        // charged but not given back.
        EXPECT_EQ(memory::used(), 0) << text.substr(0, 20);
    }
}

}  // namespace
}  // namespace rune::testing
