#pragma once
// The heap objects of the standard value kinds. Each is a plain struct after the shared
// header; the VM reaches into them directly on its fast paths.
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rune/collector.h"
#include "rune/interned_key.h"
#include "rune/position_index.h"
#include "rune/types.h"
#include "rune/value.h"
#include "rune/value_helpers.h"  // the constructors of fresh values

namespace rune {

class Vm;
struct NativeEntry;

// Bytes a string holds outside itself (none while its text fits in the string).
inline size_t text_bytes(const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; }
inline size_t slot_bytes(const std::vector<Value>& v) { return v.capacity() * sizeof(Value); }

struct StringObj final : Heap {
    std::string s;
    explicit StringObj(std::string text) : Heap(Kind::String, &types::String), s(std::move(text)) {}
    size_t buffer_bytes() const { return text_bytes(s); }
};

struct BytesObj final : Heap {
    std::string bytes;
    explicit BytesObj(std::string b) : Heap(Kind::Bytes, &types::Bytes), bytes(std::move(b)) {}
    size_t buffer_bytes() const { return text_bytes(bytes); }
};

// The values of a tuple or a script struct, which follow the object in the same block: one
// allocation, and the values beside the header, where a buffer of their own cost a second cache
// miss at every read of an object not in the cache (a sort's comparison, a list's walk, a heap
// of tuples). Their number is fixed when the object is made: neither kind gains or loses values.
// The member that holds them is the object's last, so that they start where it ends.
class InlineValues {
public:
    InlineValues() = default;
    InlineValues(const InlineValues&) = delete;
    InlineValues& operator=(const InlineValues&) = delete;
    ~InlineValues() {
        for (Value& v : *this) v.~Value();
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Value* data() { return reinterpret_cast<Value*>(this + 1); }
    const Value* data() const { return reinterpret_cast<const Value*>(this + 1); }
    Value& operator[](size_t i) { return data()[i]; }
    const Value& operator[](size_t i) const { return data()[i]; }
    Value* begin() { return data(); }
    Value* end() { return data() + size_; }
    const Value* begin() const { return data(); }
    const Value* end() const { return data() + size_; }
    // Lets go of the values, leaving none: the count goes first, so a destructor that a release
    // runs sees the object already empty (the collector's clearing of a ring).
    void release_values() {
        const uint32_t n = std::exchange(size_, 0);
        for (uint32_t i = 0; i < n; ++i) data()[i].clear();
    }
    // The room the block was made with, which stays when the values go.
    uint32_t room() const { return room_; }

    // Makes a `T` (whose last member `values` is one of these) with `n` values moved from `from`,
    // in one block that `operator new` counts whole; `construct` builds the object in the block.
    template <typename T, typename Construct>
    static T* make(Value* from, uint32_t n, Construct construct);
    // Frees such an object, with the room of its values (a plain delete is given sizeof(T) only).
    template <typename T>
    static void free(T* p) {
        const size_t bytes = sizeof(T) + p->values().room() * sizeof(Value);
        p->~T();
        Heap::operator delete(p, bytes);
    }

private:
    uint32_t size_ = 0;
    uint32_t room_ = 0;
};

template <typename T, typename Construct>
T* InlineValues::make(Value* from, uint32_t n, Construct construct) {
    const size_t bytes = sizeof(T) + n * sizeof(Value);
    void* block = Heap::operator new(bytes);
    T* made;
    try {
        made = construct(block);
    } catch (...) {
        Heap::operator delete(block, bytes);
        throw;
    }
    InlineValues& values = made->values();
    for (uint32_t i = 0; i < n; ++i) ::new (values.data() + i) Value(std::move(from[i]));
    values.size_ = values.room_ = n;
    return made;
}

struct VecObj final : Tracked {
    std::vector<Value> items;
    explicit VecObj(std::vector<Value> v = {}) : Tracked(Kind::Vec, &types::Vec), items(std::move(v)) {}
    size_t buffer_bytes() const { return slot_bytes(items); }
};

// Whether a value is a container the collector knows (a Tracked, listed or not).
inline bool is_tracked(const Value& v) {
    constexpr uint32_t kTracked = 1u << unsigned(Kind::Vec) | 1u << unsigned(Kind::Tuple) | 1u << unsigned(Kind::Object) |
                                  1u << unsigned(Kind::Option) | 1u << unsigned(Kind::Result) |
                                  1u << unsigned(Kind::Struct) | 1u << unsigned(Kind::Function) |
                                  1u << unsigned(Kind::HashMap) | 1u << unsigned(Kind::HashSet) |
                                  1u << unsigned(Kind::VecDeque);
    return v.is_heap() && (kTracked >> unsigned(v.heap()->kind) & 1);
}

// Non-empty tuples; the empty tuple is the inline unit value.
// Listed for the collector only once it holds a container: a tuple of numbers and Strings (a
// token, a `(distance, cell)` pair) can be part of no ring, and a pass that reached every one of
// a Vec of them kept arrays the size of them all. Whatever stores an item lists it first.
struct TupleObj final : Tracked {
    InlineValues items;  // last: the values follow it

    // A tuple of the `n` (at least one) values moved from `from`.
    static TupleObj* make(Value* from, uint32_t n);
    InlineValues& values() { return items; }
    // Before an item is stored: a tuple made unlisted is listed when it takes its first container.
    void enlist_for(const Value& item) {
        if (!listed() && is_tracked(item)) enlist();
    }
    static void operator delete(TupleObj* p, std::destroying_delete_t) { InlineValues::free(p); }

private:
    explicit TupleObj(bool listed) : Tracked(Kind::Tuple, &types::Tuple, listed) {}
};
static_assert(sizeof(TupleObj) == sizeof(Tracked) + sizeof(InlineValues));

// String keys in insertion order, in one buffer of entries sized to the keys it is given
// (an object literal reserves its own count). An entry holds its key as a pointer: a name
// written in code is the process's interned string (interned_key.h), so a field site's cache
// confirms its entry by one pointer comparison; any other key is a string of the map's own,
// replaced by the interned one once a field site finds it. A few keys are scanned linearly,
// which beats hashing them; past kIndexFrom an open-addressing index of entry positions is
// kept beside them. A removed entry stays in its place without a key (live_entries.h) until
// the removed outnumber the live, or the map drops below the index, and the gaps close at once.
class ObjectMap {
public:
    ObjectMap() = default;
    ObjectMap(const ObjectMap& o);
    ObjectMap& operator=(const ObjectMap& o);
    ~ObjectMap();

    size_t size() const { return size_ - removed_; }
    ObjectFields entries() const { return {entries_, size_, size()}; }
    // Every place, the removed ones too (which hold unit): positions are places.
    std::span<const ObjectField> places() const { return {entries_, size_}; }
    const std::string& key_at(size_t i) const { return entries_[i].key(); }
    Value& value_at(size_t i) { return entries_[i].value_; }
    void reserve(size_t n);
    // Place of the key, or -1.
    int64_t find(std::string_view key) const;
    // The same for an interned key, which the entry found then holds (its own string freed).
    int64_t find(InternedKey key);
    // The value of entry `i` when that entry is known to be `key`; null otherwise. On every
    // cached field access, which the dispatch loop's size would otherwise keep out of line.
    __attribute__((always_inline)) Value* known_at(size_t i, InternedKey key) {
        return i < size_ && entries_[i].key_ == reinterpret_cast<uintptr_t>(key) ? &entries_[i].value_ : nullptr;
    }
    Value* get(std::string_view key);
    // Inserts or replaces; returns the old value when there was one.
    std::optional<Value> insert(std::string key, Value value);
    std::optional<Value> insert(InternedKey key, Value value);
    // The entries of an object literal, whose keys are distinct: one allocation, no lookups
    // below the index's size.
    void assign_literal(std::span<const InternedKey> keys, Value* values);
    std::optional<Value> remove(std::string_view key);
    void clear();
    // What the entries, their own keys and the index hold, for the memory limit.
    size_t buffer_bytes() const;

    static constexpr size_t kIndexFrom = 8;  // an index once the map has more keys than this

private:
    int64_t scan(std::string_view key) const;
    // Room for one more entry (and its index slot), allocated before anything changes.
    void make_room();
    // A buffer of `capacity` places with the live entries at its start.
    void rebuild(size_t capacity);
    // The live entries moved down over the removed ones, in place.
    void close_gaps();
    void append(uintptr_t key, Value value);
    void reindex();

    ObjectField* entries_ = nullptr;
    uint32_t size_ = 0;  // places taken, the removed ones too
    uint32_t capacity_ = 0;
    PositionIndex index_;  // built for the capacity while there are more than kIndexFrom places
    size_t key_bytes_ = 0;  // the strings the map owns, kept so that measuring is O(1)
    uint32_t removed_ = 0;  // places without a key, below size_
};

struct ObjectObj final : Tracked {
    ObjectMap map;
    ObjectObj() : Tracked(Kind::Object, &types::Object) {}
    size_t buffer_bytes() const { return map.buffer_bytes(); }
};

// Option and Result share one layout: `ok` is Some / Ok.
// Listed for the collector only once it holds a heap value: one that holds an inline value can
// be part of no ring, and whatever gives it a heap value later (`o.0 = v`) lists it first.
struct VariantObj final : Tracked {
    bool ok;
    Value value;
    VariantObj(Kind k, bool is_ok, Value v)
        : Tracked(k, k == Kind::Option ? &types::Option : &types::Result, v.is_heap()), ok(is_ok), value(std::move(v)) {}
};

// Layout of a script struct, tuple struct, unit struct or enum variant.
struct TypeRecord {
    enum class Shape : uint8_t { Unit, Tuple, Named };
    // For a variant: the enum's hash (what `is` and method dispatch see) with the
    // variant's printed name, such as "Shape::Circle".
    TypeInfo type;
    Hash variant_hash = 0;  // 0 for a plain struct
    uint32_t variant_index = 0;  // a variant's place among its enum's, for a match's jump table
    Shape shape = Shape::Named;
    std::vector<std::string> fields;  // declaration order; empty for tuple shapes
    uint32_t arity = 0;               // number of fields
    int64_t field_index(std::string_view name) const;
};

// A script struct or variant value. The record belongs to the unit that made the value.
struct StructObj final : Tracked {
    const TypeRecord* record;
    InlineValues fields;  // last: the values follow it

    // A struct of `r` with the `n` fields moved from `from`.
    static StructObj* make(const TypeRecord* r, Value* from, uint32_t n);
    InlineValues& values() { return fields; }
    static void operator delete(StructObj* p, std::destroying_delete_t) { InlineValues::free(p); }

private:
    explicit StructObj(const TypeRecord* r) : Tracked(Kind::Struct, &r->type), record(r) {}
};
static_assert(sizeof(StructObj) == sizeof(Tracked) + sizeof(const TypeRecord*) + sizeof(InlineValues));

// A function value: a script function (with captures when it is a closure) or a native one.
struct Unit;

struct FunctionObj final : Tracked {
    const Unit* unit = nullptr;         // the unit of a script function
    uint32_t function = 0;              // unit function index, for script functions
    const NativeEntry* native = nullptr;
    std::vector<Value> captures;
    FunctionObj() : Tracked(Kind::Function, &types::Function) {}
    size_t buffer_bytes() const { return slot_bytes(captures); }
};

enum class RangeKind : uint8_t { HalfOpen, Inclusive, From, To, ToInclusive, Full };

struct RangeObj final : Heap {
    RangeKind range;
    Value start, end;
    RangeObj(RangeKind k, Value s, Value e);
};

// Hashable keys (integers, floats but NaN, strings, bools, chars, Bytes, and Vec, tuples,
// Option and Result of those) in insertion order. A removed entry stays in its place with the
// empty value for its key, which no key equals, until the removed outnumber the live and the
// gaps close at once (live_entries.h). While every key is an i64 stored one above the one
// before (`0..n` counted in, a window slid over them), an entry's place is its key less the
// first one's, so lookups and removals take no hash and the index is left unfilled. Closing
// the gaps of such a map keeps that where the live entries held evenly spaced places a power of
// two apart (every other key removed), the keys then a step of that many apart. The map hashes
// its keys and fills the index the first time a key breaks the run, or its gaps close unevenly,
// and goes back to places when it empties. Its buffers are the same either way, so the memory
// limit counts the same.
using MapEntry = std::pair<Value, Value>;
inline bool entry_live(const MapEntry& e) { return e.first.tag() != Tag::Empty; }
// `1u64 == 1` holds, so the two are one key.
inline bool is_integer(const Value& v) { return v.tag() == Tag::I64 || v.tag() == Tag::U64; }

class ValueMap {
public:
    using Entry = MapEntry;
    using Entries = LiveEntries<Entry, &entry_live>;
    ValueMap() = default;
    ValueMap(const ValueMap& o);
    ValueMap& operator=(const ValueMap& o);
    size_t size() const { return entries_.size() - removed_; }
    // How many entries the map holds before its buffers grow (removed places are taken back).
    size_t capacity() const { return entries_.capacity(); }
    // Room for at least `n` entries; throws std::bad_alloc, changing nothing, when it cannot.
    void reserve(size_t n) {
        if (n > entries_.capacity()) rebuild(n);
    }
    Entries entries() const { return {entries_.data(), entries_.size(), size()}; }
    // The entry at a place that find gave.
    const Entry& at(size_t place) const { return entries_[place]; }
    // These fail (false, with the error in `error`) only for an unhashable key; the index
    // found is the entry's place, or -1.
    bool find(const Value& key, int64_t& index, std::string& error) const {
        if (by_place_ && is_integer(key)) return index = place_of(key), true;
        return find_hashed(key, index, error);
    }
    bool insert(Value key, Value value, std::optional<Value>& old, std::string& error);
    // insert where that takes no allocation (a key that is there, or a new one with room left),
    // letting go of the value the key held. False, having changed nothing, where it would take
    // one or the key cannot be hashed.
    __attribute__((always_inline)) bool insert_in_room(const Value& key, const Value& value) {
        if (!by_place_) return insert_hashed_in_room(key, value);
        // Any other key leaves the places, which insert does.
        if (!is_integer(key)) return false;
        // A key that follows is past every place, so it is not there.
        if (follows(key)) {
            if (!has_room()) return false;
            append_in_order(key, value);
            return true;
        }
        const int64_t i = place_of(key);
        if (i < 0) return false;
        entries_[static_cast<size_t>(i)].second = value;
        return true;
    }
    bool remove(const Value& key, std::optional<Value>& old, std::string& error) {
        int64_t i{};
        if (!find(key, i, error)) return false;
        if (i < 0) return true;
        Entry& e = entries_[static_cast<size_t>(i)];
        const Value key_held = std::exchange(e.first, Value::empty());
        vacate(e, old.emplace());
        return true;
    }
    // remove's common case, inline: an i64 key that a map keyed by places holds, its value to
    // `old`, a slot that holds no heap value. False, having changed nothing, for anything else.
    __attribute__((always_inline)) bool remove_at_place(const Value& key, Value& old) {
        if (!by_place_ || key.tag() != Tag::I64) return false;
        const int64_t i = place_of(key);
        if (i < 0) return false;
        Entry& e = entries_[static_cast<size_t>(i)];
        // The keys of a map keyed by places are i64s: nothing to let go of.
        e.first.overwrite_inline(Value::empty());
        vacate(e, old);
        return true;
    }
    void clear();
    size_t buffer_bytes() const {
        return entries_.capacity() * sizeof(Entry) + hashes_.capacity() * sizeof(uint64_t) + index_.bytes();
    }

private:
    // The entry of a key whose hash is known (hashed once per lookup), or -1, in a hashed map.
    int64_t position(const Value& key, uint64_t hash) const;
    // Only integers equal the keys of a map keyed by places; any other key is hashed all the
    // same, for the error of one that cannot be.
    bool find_hashed(const Value& key, int64_t& index, std::string& error) const;
    bool insert_hashed_in_room(const Value& key, const Value& value);
    // The entry of an integer key in a map keyed by places, or -1.
    __attribute__((always_inline)) int64_t place_of(const Value& key) const {
        // A u64 past i64::MAX equals no i64.
        if (key.tag() == Tag::U64 && static_cast<int64_t>(key.raw()) < 0) return -1;
        const uint64_t from_base = key.raw() - base_;
        const uint64_t at = from_base >> shift_;
        return at < entries_.size() && (at << shift_) == from_base && entry_live(entries_[at])
                   ? static_cast<int64_t>(at)
                   : -1;
    }
    // Whether `key` goes next in a map keyed by places: one above the last, in a map whose
    // gaps never closed into a step.
    bool follows(const Value& key) const {
        return key.tag() == Tag::I64 &&
               (entries_.empty() || (shift_ == 0 && key.raw() - base_ == entries_.size()));
    }
    // The place of `key`'s entry, whose hash is `hash`, given `value` (the one before to `old`);
    // false where the map has no such entry.
    bool replace(const Value& key, uint64_t hash, Value& value, std::optional<Value>& old);
    // The next place, for a key that follows, with no hash or index entry.
    template <typename K, typename V>
    void append_in_order(K&& key, V&& value) {
        if (entries_.empty()) base_ = key.raw();
        entries_.emplace_back(std::forward<K>(key), std::forward<V>(value));
    }
    // Keys hashed and the index filled, for a map keyed by places that takes another key.
    void index_keys();
    struct Spacing;
    // After the live entries moved to the front, from places `spaced` met: keyed by places
    // where their keys still run by a step, else the index filled.
    void settle(const Spacing& spaced);
    // Whether a new entry fits the buffers and the index as they are.
    bool has_room() const {
        return entries_.size() < entries_.capacity() && hashes_.size() < hashes_.capacity() && index_.built();
    }
    void append(Value key, Value value, uint64_t hash);
    // The removal of the entry `e`, whose key has gone: its value to `old`, a slot that holds no
    // heap value. The index keeps the place: no key matches it any more, and it goes at the
    // next close.
    __attribute__((always_inline)) void vacate(Entry& e, Value& old) {
        old.take_from(e.second);
        ++removed_;
        // Each close moves the live entries once, after at least as many removals as there are
        // left: a constant cost each.
        if (removed_ > size()) close_gaps();
    }
    // Room for one more entry, the index rebuilt for a new capacity before anything changes.
    void make_room();
    // The live entries moved to buffers of `capacity`, allocated before anything changes.
    void rebuild(size_t capacity);
    // The live entries moved down over the removed ones, and the index filled again.
    void close_gaps();
    // `f(first, end)` for each run of live places, in order: the walk of a close, which then
    // moves each run whole.
    template <typename F>
    void for_live_runs(F&& f) const {
        const size_t n = entries_.size();
        for (size_t i = 0; i < n;) {
            if (!entry_live(entries_[i])) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < n && entry_live(entries_[end])) ++end;
            f(i, end);
            i = end;
        }
    }
    void reindex();
    std::vector<Entry> entries_;  // the removed ones too
    // Each entry's hash, kept so that reindexing never rehashes (a native key's hash may
    // not be computable while the object is borrowed), and compared before the keys.
    std::vector<uint64_t> hashes_;
    PositionIndex index_;  // built for entries_'s capacity; unfilled while keyed by places
    size_t removed_ = 0;
    bool by_place_ = true;  // hashes_ empty then: place p holds the key `base_ + (p << shift_)`
    uint8_t shift_ = 0;
    uint64_t base_ = 0;
};

// Hash and equality of map keys, independent of the VM since keys never run script code.
bool hash_key(const Value& key, uint64_t& out, std::string& error);
bool keys_equal(const Value& a, const Value& b);

struct HashMapObj final : Tracked {
    ValueMap map;
    HashMapObj() : Tracked(Kind::HashMap, &types::HashMap) {}
    size_t buffer_bytes() const { return map.buffer_bytes(); }
};

struct HashSetObj final : Tracked {
    ValueMap map;  // values are unit
    HashSetObj() : Tracked(Kind::HashSet, &types::HashSet) {}
    size_t buffer_bytes() const { return map.buffer_bytes(); }
};

// The items of a double-ended queue in a ring of slots: they run from `head_` and wrap past the
// buffer's end. Every slot holds a value, unit where there is no item, so the buffer is always
// exactly its capacity, which is what the memory limit counts and `capacity()` reports. It grows
// as the reference's queue does: to twice its capacity, to what is asked for if that is more, and
// to at least 4 slots. Positions are checked by the callers.
class ValueRing {
public:
    ValueRing() = default;
    // Exactly `capacity` slots, or the items of `items` with the room that vector has.
    explicit ValueRing(size_t capacity) : slots_(capacity) {}
    explicit ValueRing(const std::vector<Value>& items);
    ValueRing(ValueRing&& o) noexcept
        : slots_(std::move(o.slots_)), head_(std::exchange(o.head_, 0)), len_(std::exchange(o.len_, 0)) {}
    ValueRing& operator=(ValueRing&& o) noexcept {
        slots_ = std::move(o.slots_);
        head_ = std::exchange(o.head_, 0);
        len_ = std::exchange(o.len_, 0);
        return *this;
    }

    size_t size() const { return len_; }
    size_t capacity() const { return slots_.size(); }
    Value& operator[](size_t i) { return slots_[wrap(head_ + i)]; }
    const Value& operator[](size_t i) const { return slots_[wrap(head_ + i)]; }

    // The capacity that room for `additional` more items takes (SIZE_MAX past any buffer's).
    size_t capacity_for(size_t additional) const;
    // Makes that room; throws std::bad_alloc, changing nothing, when it cannot.
    void reserve(size_t additional);
    void push_back(Value v);
    void push_front(Value v);
    Value pop_front();
    Value pop_back();
    // At position `i` <= size(), moving whichever side of it is shorter.
    void insert(size_t i, Value v);
    // The item at `i` < size(), closing the gap from the shorter side.
    Value remove(size_t i);
    // The first `n` <= size() items moved to the back, or the last `n` to the front.
    void rotate_left(size_t n);
    void rotate_right(size_t n);
    // Lets go of the items and of the buffer.
    void release();
    size_t buffer_bytes() const { return slot_bytes(slots_); }

private:
    size_t wrap(size_t i) const { return i >= slots_.size() ? i - slots_.size() : i; }
    void grow_to(size_t capacity);
    std::vector<Value> slots_;
    size_t head_ = 0;
    size_t len_ = 0;
};

struct VecDequeObj final : Tracked {
    ValueRing items;
    explicit VecDequeObj(ValueRing ring = {}) : Tracked(Kind::VecDeque, &types::VecDeque), items(std::move(ring)) {}
    size_t buffer_bytes() const { return items.buffer_bytes(); }
};

// Opaque std values with no fields of interest to scripts (parse errors and the like).
struct OpaqueObj final : Heap {
    std::string text;
    OpaqueObj(const TypeInfo* t, std::string s) : Heap(Kind::Opaque, t), text(std::move(s)) {}
};

// Iterators. next() returns 1 with a value, 0 when exhausted, -1 after raising an error on
// the VM (adapters call script closures, which can fail).
struct IteratorObj : Heap {
    explicit IteratorObj(const TypeInfo* t) : Heap(Kind::Iterator, t) {}
    virtual ~IteratorObj() = default;
    // What the iterator holds outside itself (a split's own copy of its text), for the memory limit.
    virtual size_t buffer_bytes() const { return 0; }
    virtual int next(Vm& vm, Value& out) = 0;
    virtual bool double_ended() const { return false; }
    virtual int next_back(Vm&, Value&) { return 0; }
    // Lower bound and optional upper bound of the remaining length.
    virtual std::pair<uint64_t, std::optional<uint64_t>> size_hint() const { return {0, std::nullopt}; }
    virtual bool exact_size() const { return false; }
};

// The bytes of the buffers an object owns (string text, vector slots, map entries), by its
// kind: Heap::buffer_bytes and Heap::measure read them through this, and so does remeasure.
__attribute__((always_inline)) inline size_t buffers_of(const Heap* h) {
    switch (h->kind) {
        case Kind::String: return static_cast<const StringObj*>(h)->buffer_bytes();
        case Kind::Bytes: return static_cast<const BytesObj*>(h)->buffer_bytes();
        case Kind::Vec: return static_cast<const VecObj*>(h)->buffer_bytes();
        case Kind::Object: return static_cast<const ObjectObj*>(h)->buffer_bytes();
        case Kind::Function: return static_cast<const FunctionObj*>(h)->buffer_bytes();
        case Kind::Iterator: return static_cast<const IteratorObj*>(h)->buffer_bytes();
        case Kind::HashMap: return static_cast<const HashMapObj*>(h)->buffer_bytes();
        case Kind::HashSet: return static_cast<const HashSetObj*>(h)->buffer_bytes();
        case Kind::VecDeque: return static_cast<const VecDequeObj*>(h)->buffer_bytes();
        default: return 0;  // its values are in its own block, or it holds no buffer
    }
}

// Heap::measure for an object that natives take or make, whose buffers are most often as last
// measured: the call only when they changed (or are past what `measured` holds). Forced inline:
// left to itself, the compiler calls it out of line from natives that run once a word.
__attribute__((always_inline)) inline void remeasure(Heap* h) {
    if (buffers_of(h) != h->measured) h->measure();
}

// Holds a shared borrow of a heap value for its own lifetime, as iterators over a
// collection do, so that writing to the collection meanwhile fails.
class SharedBorrow {
public:
    explicit SharedBorrow(Value v) : value_(std::move(v)) { ++value_.heap()->access; }
    ~SharedBorrow() { --value_.heap()->access; }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    template <typename T>
    T* get() const { return value_.as<T>(); }

private:
    Value value_;
};

// Holds a heap value exclusively for its own lifetime, as a native that changes it in steps
// does, so that reading or writing it meanwhile fails. The value must be writable to begin with.
class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(Value v) : value_(std::move(v)) { value_.heap()->access |= Heap::kExclusive; }
    ~ExclusiveBorrow() { value_.heap()->access &= ~Heap::kExclusive; }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

private:
    Value value_;
};

}  // namespace rune
