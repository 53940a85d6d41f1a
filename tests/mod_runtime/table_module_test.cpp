// The `table` natives on real script objects: conversion of the object's fields, writing back
// as new values, raised and returned messages, and values without a JSON form.
#include <gtest/gtest.h>

#include "rune/json.h"
#include "native_calls.h"

using namespace mod_runtime;
using rune::Json;
using rune::Value;

namespace {

Value text(std::string s) { return rune::make_string(std::move(s)); }
// Hands out the script object itself, not a copy, so a map edit made through it is what the next
// native call sees.
rune::ObjectObj& object_of(const Value& v) { return *v.as<rune::ObjectObj>(); }
// Reads a returned message. A raised one sits in the std::string alternative, where
// std::get<Value> throws std::bad_variant_access, so a raise cannot pass for a returned text.
std::string string_of(const std::variant<Value, std::string>& result) {
    return std::get<Value>(result).as<rune::StringObj>()->s;
}

}  // namespace

TEST(TableModule, NewJoinAndApplyOnScriptObjects) {
    NativeCalls n;
    const Value table = std::get<Value>(n.call("table", "new", {Value::i64(2)}));
    ASSERT_TRUE(table.is(rune::Kind::Object));
    EXPECT_EQ(object_of(table).map.size(), 9u);
    object_of(table).map.insert("mine", Value::i64(7));
    // Holds on to the current vector so that a later check can tell a replaced vector from one
    // edited in place.
    const Value old_ready = *object_of(table).map.get("ready");

    EXPECT_EQ(string_of(n.call("table", "join", {table, text("ann"), text("Ann"), text(""), Value::boolean(true)})), "");
    EXPECT_EQ(std::get<Value>(n.call("table", "seat_of", {table, text("ann")})).as_i64(), 0);
    const Value set_ready = *rune::from_json(Json{{"ready", true}});
    EXPECT_EQ(string_of(n.call("table", "apply", {table, text("ann"), text("set_ready"), set_ready, Value::boolean(true)})),
              "");
    // Ann is the only one who has joined this two-seat table, and her readiness alone is enough.
    EXPECT_TRUE(std::get<Value>(n.call("table", "all_ready", {table})).as_bool());
    // The kept vector still shows the old readiness; the table holds a new one.
    EXPECT_FALSE(old_ready.as<rune::VecObj>()->items[0].as_bool());
    EXPECT_EQ(object_of(table).map.get("mine")->as_i64(), 7);

    // Zero seats is raised as an error, and so is a call without the seat count: index 1 is the
    // std::string alternative.
    EXPECT_TRUE(std::holds_alternative<std::string>(n.call("table", "new", {Value::i64(0)})));
    EXPECT_EQ(n.call("table", "new", {}).index(), 1u);
}

TEST(TableModule, CanonicalFormAfterWritingBack) {
    NativeCalls n;
    const Value table = std::get<Value>(n.call("table", "new", {Value::i64(2)}));
    object_of(table).map.insert("seats", rune::make_tuple({text(""), text("")}));
    object_of(table).map.insert("host", rune::make_some(text("")));
    // Resetting readiness does not concern seats or host, yet both change kind: the write-back
    // replaces the tuple with a vector and the Some with its bare string.
    ASSERT_TRUE(std::holds_alternative<Value>(n.call("table", "reset_ready", {table})));
    EXPECT_TRUE(object_of(table).map.get("seats")->is(rune::Kind::Vec));
    EXPECT_TRUE(object_of(table).map.get("host")->is(rune::Kind::String));
}

TEST(TableModule, UnconvertibleAndCyclicValues) {
    NativeCalls n;
    const Value table = std::get<Value>(n.call("table", "new", {Value::i64(2)}));
    // A type value has no JSON form. The refusal comes back as the result of apply instead of
    // being raised, which string_of relies on.
    object_of(table).map.insert("host", Value::type(1));
    EXPECT_EQ(string_of(n.call("table", "apply", {table, text("a"), text("start"), Value(), Value::boolean(true)})),
              "cannot serialize types");
    // Makes the table convertible again, so the next refusal can only come from the cyclic
    // argument.
    object_of(table).map.insert("host", text(""));

    // A value that holds itself is refused, not followed without end.
    const Value cyclic = Value::adopt(new rune::ObjectObj());
    object_of(cyclic).map.insert("self", cyclic);
    EXPECT_EQ(rune::to_json(cyclic).error(), "cannot serialize a value that contains itself");
    EXPECT_EQ(string_of(n.call("table", "apply", {table, text("a"), text("start"), cyclic, Value::boolean(true)})),
              "cannot serialize a value that contains itself");
    const Value carrier = *rune::from_json(Json::object());
    object_of(carrier).map.insert("protocol", cyclic);
    // A protocol that cannot be converted gives a plain false, neither a raise nor a message.
    EXPECT_FALSE(std::get<Value>(n.call("table", "compatible", {carrier, text("x"), Value::i64(1), Value::i64(1)})).as_bool());
    // Breaks the loop by hand so that the object no longer keeps itself alive.
    object_of(cyclic).map.remove("self");

    // The same value twice side by side is not a cycle.
    const Value name = text("x");
    // Refusing every value already seen would fail here; only a value found inside itself counts
    // as a cycle.
    EXPECT_EQ(*rune::to_json(rune::make_vec({name, name})), Json::array({"x", "x"}));
    EXPECT_EQ(*rune::to_json(Value::character(U'\u00e9')), Json("\u00e9"));
    // The division gives infinity, which JSON has no number for, so it becomes null.
    EXPECT_EQ(*rune::to_json(Value::f64(1.0 / 0.0)), Json());
    // Bytes come out unsigned: 0xff is 255, not -1.
    EXPECT_EQ(*rune::to_json(rune::make_bytes("\x01\xff")), Json::array({1, 255}));
}

TEST(TableModule, ProtocolObjects) {
    NativeCalls n;
    const Value made = std::get<Value>(n.call("table", "protocol", {text("cards"), Value::i64(3)}));
    EXPECT_EQ(*rune::to_json(made), (Json{{"id", "cards"}, {"version", 3}}));
    EXPECT_TRUE(std::holds_alternative<std::string>(n.call("table", "protocol", {text("cards"), Value::i64(0)})));
    const Value carrier = *rune::from_json(Json::object());
    object_of(carrier).map.insert("protocol", made);
    // Version 3 equals the higher of the two numbers passed, so that bound is inclusive.
    EXPECT_TRUE(std::get<Value>(n.call("table", "compatible", {carrier, text("cards"), Value::i64(1), Value::i64(3)})).as_bool());
    // The character x names the protocol x.
    object_of(carrier).map.insert("protocol", *rune::from_json(Json{{"id", "x"}, {"version", 1}}));
    object_of(*object_of(carrier).map.get("protocol")).map.insert("id", Value::character('x'));
    EXPECT_TRUE(std::get<Value>(n.call("table", "compatible", {carrier, text("x"), Value::i64(1), Value::i64(1)})).as_bool());
}
