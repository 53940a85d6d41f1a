#pragma once
// Conversion between script values and JSON values, both directions. Objects keep their
// key order, so a round trip keeps an Object's insertion order.
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "rune/value.h"

namespace rune {

using Json = nlohmann::ordered_json;

// Adds a member whose key the object does not hold yet, in constant time: ordered_json's own
// insertion searches its members first, which makes building a large object quadratic.
inline void append_member(Json& object, std::string key, Json value) {
    using Members = Json::object_t::Container;
    static_cast<Members&>(object.get_ref<Json::object_t&>()).emplace_back(std::move(key), std::move(value));
}

// Script to JSON: unit and None are null, Some(v) is v, chars are one-character strings,
// non-finite floats are null, Vec and tuples are arrays, Bytes arrays of 0..255. Every
// other value fails with "cannot serialize …"; a value that contains itself is refused.
// `refused`, when given, receives the first value whose kind JSON cannot hold (not set when the
// value is refused for its nesting).
base::Result<Json> to_json(const Value& value, Value* refused = nullptr);

// JSON to script: null is unit, integers are i64 (u64 past its range), other numbers f64,
// arrays Vecs and objects Objects. Nesting deeper than 1000 levels fails, as for to_json.
base::Result<Value> from_json(const Json& json);

}  // namespace rune
