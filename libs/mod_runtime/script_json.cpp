/*
 * Converts between script values and JSON values by recursion in both directions. Towards JSON,
 * convert handles the values held directly and passes heap values to convert_heap, which calls
 * back into convert for their contents; the heap values being converted at that moment are kept in
 * `path` to detect cycles. The first failure anywhere inside ends the whole conversion.
 * ObjectValue applies both directions to single keys of a script object it holds by reference, so
 * that object must outlive it.
 */
#include "mod_runtime/script_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace mod_runtime {
namespace {

using rune::Kind;
using rune::Tag;
using rune::Value;

// Declared ahead because it and the two functions below call each other.
base::Result<JsonValue> convert(const Value& value, std::vector<const rune::Heap*>& path);

base::Result<JsonValue> convert_items(const std::vector<Value>& items, std::vector<const rune::Heap*>& path) {
    JsonArray out;
    out.reserve(items.size());
    for (const Value& item : items) out.push_back(TRY(convert(item, path)));
    return out;
}

base::Result<JsonValue> convert_heap(const Value& value, std::vector<const rune::Heap*>& path) {
    switch (value.heap()->kind) {
        case Kind::String: return JsonValue(value.as<rune::StringObj>()->s);
        case Kind::Bytes: {
            JsonArray out;
            // Bytes become an array of numbers from 0 to 255, not a string, so json_to_script
            // gives back a vector of integers rather than bytes.
            for (unsigned char byte : value.as<rune::BytesObj>()->bytes) out.emplace_back(int64_t{byte});
            return out;
        }
        case Kind::Vec: return convert_items(value.as<rune::VecObj>()->items, path);
        case Kind::Tuple: return convert_items(value.as<rune::TupleObj>()->items, path);
        case Kind::Object: {
            JsonObject out;
            for (const auto& [key, member] : value.as<rune::ObjectObj>()->map.entries())
                out.push_back({key, TRY(convert(member, path))});
            return out;
        }
        case Kind::Option: {
            const auto* option = value.as<rune::VariantObj>();
            // An empty option becomes null and a filled one becomes its bare content, so the
            // wrapper is lost: an option holding 5 is written as 5 and reads back as a plain
            // integer.
            if (!option->ok) return JsonValue();
            return convert(option->value, path);
        }
        case Kind::Struct: {
            const rune::TypeRecord* record = value.as<rune::StructObj>()->record;
            using Shape = rune::TypeRecord::Shape;
            const char* form = record->shape == Shape::Unit    ? "cannot serialize empty struct {}"
                               : record->shape == Shape::Tuple ? "cannot serialize tuple struct {}"
                                                               : "cannot serialize struct {}";
            // The message is chosen at run time, so fmt::runtime is needed to get past fmt's
            // compile-time check of format strings.
            return base::fail(fmt::format(fmt::runtime(form), record->type.name));
        }
        default: return base::fail("cannot serialize external references");
    }
}

base::Result<JsonValue> convert(const Value& value, std::vector<const rune::Heap*>& path) {
    switch (value.tag()) {
        case Tag::Empty: return base::fail("cannot serialize empty values");
        case Tag::Unit: return JsonValue();
        case Tag::Bool: return JsonValue(value.as_bool());
        // JSON has no character type, so a character is written as a string and reads back as one.
        case Tag::Char: {
            std::string text;
            base::append_utf8(text, value.as_char());
            return JsonValue(std::move(text));
        }
        case Tag::I64: return JsonValue(value.as_i64());
        case Tag::U64: return JsonValue(value.as_u64());
        // JSON has no form for infinities and NaN, so they turn into null instead of failing.
        case Tag::F64: return std::isfinite(value.as_f64()) ? JsonValue(value.as_f64()) : JsonValue();
        case Tag::Type: return base::fail("cannot serialize types");
        case Tag::Ordering: return base::fail("cannot serialize orderings");
        case Tag::Hash: return base::fail("cannot serialize type hashes");
        case Tag::Heap: break;
    }
    // Only the containers on the way down count: the same value twice side by side is fine.
    if (std::ranges::find(path, value.heap()) != path.end())
        return base::fail("cannot serialize a value that contains itself");
    path.push_back(value.heap());
    // The result is kept rather than returned early on failure, so that the pop below runs either
    // way and `path` again holds just the enclosing values.
    auto converted = convert_heap(value, path);
    path.pop_back();
    return converted;
}

}  // namespace

base::Result<JsonValue> script_to_json(const Value& value) {
    std::vector<const rune::Heap*> path;
    return convert(value, path);
}

// The visitor picks an overload by the alternative held, so signed and unsigned integers stay
// distinct. Arrays and objects recurse, one level of calls for each level of nesting, and there is
// no failing case.
Value json_to_script(const JsonValue& value) {
    struct Make {
        Value operator()(std::nullptr_t) const { return Value::unit(); }
        Value operator()(bool b) const { return Value::boolean(b); }
        Value operator()(int64_t i) const { return Value::i64(i); }
        Value operator()(uint64_t u) const { return Value::u64(u); }
        Value operator()(double f) const { return Value::f64(f); }
        Value operator()(const std::string& s) const { return rune::make_string(s); }
        Value operator()(const JsonArray& items) const {
            std::vector<Value> out;
            out.reserve(items.size());
            for (const JsonValue& item : items) out.push_back(json_to_script(item));
            return rune::make_vec(std::move(out));
        }
        Value operator()(const JsonObject& members) const {
            auto* object = new rune::ObjectObj();
            // `out` takes the new object over before it is filled; the raw pointer is used just to
            // insert the members.
            Value out = Value::adopt(object);
            for (const JsonMember& member : members) object->map.insert(member.key, json_to_script(member.value));
            return out;
        }
    };
    return std::visit(Make{}, value.value);
}

std::optional<base::Result<JsonValue>> ObjectValue::get(std::string_view key) const {
    const int64_t index = object_.map.find(key);
    // A negative index means the key is absent, which is reported as nothing, apart from a value
    // that is present but fails to convert.
    if (index < 0) return std::nullopt;
    return script_to_json(object_.map.entries()[static_cast<size_t>(index)].second);
}

// Always succeeds, since json_to_script cannot report an error; the status is there for the
// interface.
base::Status ObjectValue::set(const JsonObject& members) {
    for (const JsonMember& member : members) object_.map.insert(member.key, json_to_script(member.value));
    return {};
}

}  // namespace mod_runtime
