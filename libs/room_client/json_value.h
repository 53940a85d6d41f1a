#pragma once
// A parsed JSON value of any shape: the form in which room frames carry a mod's data and a
// room's state. Numbers keep the kind they were written in (unsigned, negative or floating);
// objects are ordered by the bytes of their keys, so they are written in key order whatever
// order they were built or received in.
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/json.h"

namespace room_client {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::map<std::string, JsonValue, std::less<>>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, uint64_t, int64_t, double, std::string, JsonArray, JsonObject> value;

    JsonValue() : value(nullptr) {}
    JsonValue(std::nullptr_t) : value(nullptr) {}
    JsonValue(bool flag) : value(flag) {}
    // Integers take the kind a reader would give them: unsigned unless negative.
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    JsonValue(I number) {
        if constexpr (std::signed_integral<I>) {
            if (number < 0) {
                value = static_cast<int64_t>(number);
                return;
            }
        }
        value = static_cast<uint64_t>(number);
    }
    JsonValue(double number) : value(number) {}
    JsonValue(std::string text) : value(std::move(text)) {}
    JsonValue(const char* text) : value(std::string(text)) {}
    JsonValue(JsonArray items) : value(std::move(items)) {}
    JsonValue(JsonObject members) : value(std::move(members)) {}

    bool operator==(const JsonValue&) const = default;
};

// One value at the reader's position, nested within the reader's depth limit and holding at
// most max_answer_values values in all, itself included. An object that repeats a key keeps
// the later value.
protocol::json::Read<JsonValue> read_json_value(protocol::json::Reader& reader);
void write_json_value(protocol::json::Writer& writer, const JsonValue& value);
// About the memory `value` takes, itself included: a value read from a few bytes of text can
// take many times more.
size_t held_bytes(const JsonValue& value);

}  // namespace room_client

template <>
struct protocol::json::Codec<room_client::JsonValue> {
    static Read<room_client::JsonValue> read(Reader& r) { return room_client::read_json_value(r); }
    static void write(Writer& w, const room_client::JsonValue& value) { room_client::write_json_value(w, value); }
};
