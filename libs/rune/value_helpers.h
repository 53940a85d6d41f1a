#pragma once
// Script values for host code: making the standard kinds and reading them back without the
// heap layouts of objects.h, which the engine may change for speed. A reader gives the
// engine's own error for a value of another kind ("Expected `String`, but found `i64`") or
// for one a script holds for writing, so a native can hand it to the script unchanged.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rune/error.h"
#include "rune/live_entries.h"
#include "rune/value.h"

namespace rune {

using Field = std::pair<std::string, Value>;

// What `v` holds against a memory limit, each object once: every object's own size and its
// buffers as last measured, which is what their release gives back. The kinds whose size only
// their own C++ type knows (iterators, generators, native and opaque objects) count their
// buffers alone, and what they hold is not walked.
int64_t held_bytes(const Value& v);

// One field of an Object as the Object holds it: the key text, shared with the code that
// named it or the Object's own, and the value.
class ObjectField {
public:
    const std::string& key() const { return *reinterpret_cast<const std::string*>(key_ & ~kOwned); }
    const Value& value() const { return value_; }
    // False for the place of a field since removed, which holds no key.
    bool live() const { return key_ != 0; }

private:
    friend class ObjectMap;
    static constexpr uintptr_t kOwned = 1;  // the low bit: the Object owns the key's string
    ObjectField(uintptr_t key, Value value) : key_(key), value_(std::move(value)) {}
    uintptr_t key_;
    Value value_;
};

inline bool field_live(const ObjectField& f) { return f.live(); }
// An Object's fields in insertion order.
using ObjectFields = LiveEntries<ObjectField, &field_live>;

Value make_string(std::string s);
Value make_bytes(std::string b);
Value make_vec(std::vector<Value> items = {});
Value make_tuple(std::vector<Value> items);  // an empty list gives unit
Value make_some(Value v);
Value make_none();
Value make_ok(Value v);
Value make_err(Value v);
Value make_option(std::optional<Value> v);
// An object with the fields in order; a later pair with an earlier key replaces its value.
Value make_object(std::vector<Field> fields);

// The same for host code that reports failures as text. The engine allocates with operator
// new, so running out of memory is the one failure of making a value, and it must not cross
// into a script call as an exception: the object gives the allocator's description, a list
// gives unit.
std::expected<Value, std::string> try_make_object(std::vector<Field> fields);
Value try_make_vec(std::vector<Value> items);
Value try_make_strings(std::vector<std::string> strings);

// The text of a String; the view lives as long as the value is not written.
std::expected<std::string_view, VmError> read_text(const Value& v);
// The items of a Vec.
std::expected<std::span<const Value>, VmError> read_items(const Value& v);
// The items of a non-empty Tuple (unit is the empty tuple and has none).
std::expected<std::span<const Value>, VmError> read_tuple(const Value& v);
// The fields of an Object, in insertion order.
std::expected<ObjectFields, VmError> read_fields(const Value& v);
// Whether an Option is Some or a Result Ok, with the value it holds (unit for None).
std::expected<std::pair<bool, Value>, VmError> read_variant(const Value& v);

// In-place changes from the host, refused as a script's own would be: the engine's error for a
// value of another kind, or for one that a script is using at the moment. The old value is
// released. A field is inserted or replaced.
std::expected<void, VmError> write_field(const Value& object, std::string key, Value value);
// Item `index` of a Vec, or else of a Tuple, is replaced; false when the index is past the end.
std::expected<bool, VmError> write_item(const Value& list, size_t index, Value value);

// A script object held by the host, as a bind.h parameter or from a value: its fields by key.
class ObjectRef {
public:
    ObjectRef() = default;
    // Nothing for a value that is no Object.
    static std::optional<ObjectRef> from(Value v);

    const Value& value() const { return value_; }
    ObjectFields fields() const;
    // The field's value, or nothing when the object has no such key.
    std::optional<Value> get(std::string_view key) const;
    // Inserts or replaces a field, as a script's `object[key] = value` would.
    void set(std::string key, Value value) const;

private:
    explicit ObjectRef(Value v) : value_(std::move(v)) {}
    Value value_;
};

}  // namespace rune
