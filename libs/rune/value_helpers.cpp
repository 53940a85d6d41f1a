/*
 * Builds script values out of host data, reads them back and changes them in place, so that
 * callers need not know the heap object types. The makers wrap a new heap object in a Value. Most
 * readers check the kind and then the access, and return a view into the object instead of a copy,
 * so the value has to outlive what they return. The writers check in the same order before they
 * change anything, so a refused write leaves the object as it was.
 */
#include "rune/value_helpers.h"

#include <new>

#include "base/result.h"
#include "rune/objects.h"
#include "rune/types.h"

namespace rune {
namespace {

// The readers' one rule: the kind first, then whether a script holds the value for writing.
std::expected<void, VmError> readable_as(const Value& v, Kind kind, const TypeInfo& type) {
    // The kind has to be settled first, because heap() below is meant for a value known to be a
    // heap object.
    if (!v.is(kind)) return std::unexpected(err::expected_type(type.name, v.type_name()));
    if (!v.heap()->readable()) return std::unexpected(err::cannot_read(v.heap()->snapshot()));
    return {};
}

// Does not look at the kind: callers must have found a heap kind first, since heap() is used here
// without a test.
std::expected<void, VmError> writable(const Value& v) {
    if (!v.heap()->writable()) return std::unexpected(err::cannot_write(v.heap()->snapshot()));
    return {};
}

}  // namespace

Value make_string(std::string s) {
    // The text is moved into the object first and measured there, because s is empty or
    // unspecified after the move.
    auto* o = new StringObj(std::move(s));
    // A short text lives inside the String: there is no buffer to measure.
    return text_bytes(o->s) == 0 ? Value::adopt_bufferless(o) : Value::adopt(o);
}
Value make_bytes(std::string b) { return Value::adopt(new BytesObj(std::move(b))); }
Value make_vec(std::vector<Value> items) { return Value::adopt(new VecObj(std::move(items))); }
Value make_tuple(std::vector<Value> items) {
    if (items.empty()) return Value::unit();
    // The empty list has been turned into unit above, so make gets at least one item.
    return Value::adopt_bufferless(TupleObj::make(items.data(), static_cast<uint32_t>(items.size())));
}
Value make_some(Value v) { return Value::adopt_bufferless(new VariantObj(Kind::Option, true, std::move(v))); }
// None still fills the value slot, with a default Value, and read_variant hands that out beside
// the false flag.
Value make_none() { return Value::adopt_bufferless(new VariantObj(Kind::Option, false, Value())); }
Value make_ok(Value v) { return Value::adopt_bufferless(new VariantObj(Kind::Result, true, std::move(v))); }
Value make_err(Value v) { return Value::adopt_bufferless(new VariantObj(Kind::Result, false, std::move(v))); }
Value make_option(std::optional<Value> v) { return v ? make_some(std::move(*v)) : make_none(); }

Value make_object(std::vector<Field> fields) {
    // The Value takes the object before the map is filled, so if reserve or insert throws,
    // unwinding releases the half-built object. try_make_object depends on this when it catches
    // bad_alloc.
    Value object = Value::adopt(new ObjectObj());
    ObjectMap& map = object.as<ObjectObj>()->map;
    map.reserve(fields.size());
    // Repeated keys are counted by the reserve but share one field: a=1, b=2, a=3 reserves room
    // for three and leaves two fields, with a holding 3.
    for (auto& [key, value] : fields) map.insert(std::move(key), std::move(value));
    return object;
}

std::expected<Value, std::string> try_make_object(std::vector<Field> fields) {
    try {
        return make_object(std::move(fields));
    } catch (const std::bad_alloc& error) {
        // The description becomes a std::string as the function returns, while the exception that
        // owns the characters is still alive.
        return std::unexpected(error.what());
    }
}

Value try_make_vec(std::vector<Value> items) {
    try {
        return make_vec(std::move(items));
    } catch (const std::bad_alloc&) {
        // An empty input gives an empty Vec, so unit here means failure alone.
        return Value();
    }
}

Value try_make_strings(std::vector<std::string> strings) {
    try {
        std::vector<Value> items;
        items.reserve(strings.size());
        // If memory runs out partway, the strings already made belong to items and are released
        // with it.
        for (std::string& s : strings) items.push_back(make_string(std::move(s)));
        return make_vec(std::move(items));
    } catch (const std::bad_alloc&) {
        return Value();
    }
}

std::expected<std::string_view, VmError> read_text(const Value& v) {
    if (auto ok = readable_as(v, Kind::String, types::String); !ok) return std::unexpected(std::move(ok.error()));
    return std::string_view(v.as<StringObj>()->s);
}

std::expected<std::span<const Value>, VmError> read_items(const Value& v) {
    if (auto ok = readable_as(v, Kind::Vec, types::Vec); !ok) return std::unexpected(std::move(ok.error()));
    return std::span<const Value>(v.as<VecObj>()->items);
}

std::expected<std::span<const Value>, VmError> read_tuple(const Value& v) {
    if (auto ok = readable_as(v, Kind::Tuple, types::Tuple); !ok) return std::unexpected(std::move(ok.error()));
    return std::span<const Value>(v.as<TupleObj>()->items);
}

std::expected<ObjectFields, VmError> read_fields(const Value& v) {
    if (auto ok = readable_as(v, Kind::Object, types::Object); !ok) return std::unexpected(std::move(ok.error()));
    return v.as<ObjectObj>()->map.entries();
}

std::expected<std::pair<bool, Value>, VmError> read_variant(const Value& v) {
    // Both kinds are accepted, though the error for anything else names Option as the expected
    // type.
    if (!v.is(Kind::Option) && !v.is(Kind::Result))
        return std::unexpected(err::expected_type(types::Option.name, v.type_name()));
    const auto* variant = v.as<VariantObj>();
    // Gives a new handle to the held value, so the pair stays usable after v is gone, unlike the
    // views from the other readers.
    return std::pair<bool, Value>(variant->ok, variant->value);
}

std::expected<void, VmError> write_field(const Value& object, std::string key, Value value) {
    if (!object.is(Kind::Object)) return std::unexpected(err::expected_type(types::Object.name, object.type_name()));
    TRY_VOID(writable(object));
    object.as<ObjectObj>()->map.insert(std::move(key), std::move(value));
    // A new field can make the map's buffers grow, so the object is measured again when a memory
    // limit is in force. write_item has no such step because replacing an item keeps the length.
    if (memory::limited()) object.heap()->measure();
    return {};
}

std::expected<bool, VmError> write_item(const Value& list, size_t index, Value value) {
    if (!list.is(Kind::Vec) && !list.is(Kind::Tuple))
        return std::unexpected(err::expected_type(types::Vec.name, list.type_name()));
    TRY_VOID(writable(list));
    const std::span<Value> items = list.is(Kind::Vec) ? std::span<Value>(list.as<VecObj>()->items)
                                                      : std::span<Value>(list.as<TupleObj>()->items);
    // Past the end is not an error: with three items, index 3 gives false and the new value is
    // dropped.
    if (index >= items.size()) return false;
    // The tuple has to see the value before the next line moves it away.
    if (list.is(Kind::Tuple)) list.as<TupleObj>()->enlist_for(value);
    items[index] = std::move(value);
    return true;
}

std::optional<ObjectRef> ObjectRef::from(Value v) {
    if (!v.is(Kind::Object)) return std::nullopt;
    return ObjectRef(std::move(v));
}

ObjectFields ObjectRef::fields() const {
    // A default-constructed ObjectRef holds no Object, so it reads as having no fields.
    if (!value_.is(Kind::Object)) return {};
    return value_.as<ObjectObj>()->map.entries();
}

std::optional<Value> ObjectRef::get(std::string_view key) const {
    if (!value_.is(Kind::Object)) return std::nullopt;
    const Value* found = value_.as<ObjectObj>()->map.get(key);
    if (!found) return std::nullopt;
    // Returns a handle of its own, not the pointer into the map, so a later set cannot leave the
    // caller with a dangling result.
    return *found;
}

void ObjectRef::set(std::string key, Value value) const {
    // On a default-constructed ObjectRef this does nothing.
    if (value_.is(Kind::Object)) value_.as<ObjectObj>()->map.insert(std::move(key), std::move(value));
}

}  // namespace rune
