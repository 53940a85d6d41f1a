#pragma once
// A JSON value as the script engine converts script values to and from JSON: objects keep
// their members in order, integers keep their sign.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mod_runtime {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

struct JsonValue {
    std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string, JsonArray, JsonObject> value;

    JsonValue() : value(nullptr) {}
    JsonValue(std::nullptr_t) : value(nullptr) {}
    JsonValue(bool b) : value(b) {}
    JsonValue(int64_t i) : value(i) {}
    JsonValue(int i) : value(int64_t{i}) {}
    JsonValue(uint64_t u) : value(u) {}
    JsonValue(double f) : value(f) {}
    JsonValue(std::string s) : value(std::move(s)) {}
    JsonValue(const char* s) : value(std::string(s)) {}
    JsonValue(JsonArray a) : value(std::move(a)) {}
    JsonValue(JsonObject o) : value(std::move(o)) {}

    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    // The value as a signed 64-bit integer, when it is an integer that fits one.
    std::optional<int64_t> as_int64() const;
    bool operator==(const JsonValue&) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
    bool operator==(const JsonMember&) const = default;
};

// The first member named `key`, or nothing.
const JsonValue* find_member(const JsonObject& object, std::string_view key);

// How a value found where another kind was expected is named in "invalid type: {}, expected {}".
std::string describe_found(const JsonValue& value);

}  // namespace mod_runtime
