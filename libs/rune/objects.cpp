#include "rune/objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "rune/budget.h"
#include "rune/error.h"
#include "rune/native.h"
#include "rune/vm.h"
#include "rune/value_walk.h"

namespace rune {

namespace {
size_t owned_key_bytes(const std::string& key) { return sizeof(std::string) + text_bytes(key); }
size_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

namespace {
// Out of line, each with the registers its own destructor needs: the switch below then saves
// none and jumps on.
template <typename T>
__attribute__((noinline)) void free_as(Heap* p) noexcept {
    delete static_cast<T*>(p);
}
}  // namespace

// The header holds no table pointer: every object would pay 8 bytes for one.
static_assert(!std::is_polymorphic_v<Heap> && sizeof(Heap) == 24);

// Each kind is made as one C++ type (marked final), or as one of a base with a virtual
// destructor (iterators, native objects), so the kind names the type to destroy.
void Heap::free_object(Heap* p) noexcept {
    switch (p->kind) {
        case Kind::String: return free_as<StringObj>(p);
        case Kind::Bytes: return free_as<BytesObj>(p);
        case Kind::Vec: return free_as<VecObj>(p);
        case Kind::Tuple: return free_as<TupleObj>(p);
        case Kind::Object: return free_as<ObjectObj>(p);
        case Kind::Option:
        case Kind::Result: return free_as<VariantObj>(p);
        case Kind::Struct: return free_as<StructObj>(p);
        case Kind::Function: return free_as<FunctionObj>(p);
        case Kind::Range: return free_as<RangeObj>(p);
        case Kind::Iterator: return free_as<IteratorObj>(p);
        case Kind::Generator: return free_as<GeneratorObj>(p);
        case Kind::HashMap: return free_as<HashMapObj>(p);
        case Kind::HashSet: return free_as<HashSetObj>(p);
        case Kind::VecDeque: return free_as<VecDequeObj>(p);
        case Kind::Opaque: return free_as<OpaqueObj>(p);
        case Kind::Native: return free_as<NativeObjBase>(p);
        case Kind::GeneratorState: break;  // a variant's type, never an object's kind
    }
    __builtin_unreachable();
}

size_t Heap::buffer_bytes() const { return buffers_of(this); }

namespace {
// An object's own size as its allocation counted it, by its kind; 0 where only its C++ type knows.
size_t object_bytes(const Heap* h) {
    switch (h->kind) {
        case Kind::String: return sizeof(StringObj);
        case Kind::Bytes: return sizeof(BytesObj);
        case Kind::Vec: return sizeof(VecObj);
        case Kind::Tuple: return sizeof(TupleObj) + static_cast<const TupleObj*>(h)->items.room() * sizeof(Value);
        case Kind::Struct: return sizeof(StructObj) + static_cast<const StructObj*>(h)->fields.room() * sizeof(Value);
        case Kind::Object: return sizeof(ObjectObj);
        case Kind::Option:
        case Kind::Result: return sizeof(VariantObj);
        case Kind::Function: return sizeof(FunctionObj);
        case Kind::Range: return sizeof(RangeObj);
        case Kind::HashMap: return sizeof(HashMapObj);
        case Kind::HashSet: return sizeof(HashSetObj);
        case Kind::VecDeque: return sizeof(VecDequeObj);
        default: return 0;
    }
}

// Calls `each` on every value that the object `h` holds directly.
template <typename Each>
void for_each_held(const Heap* h, Each each) {
    auto all = [&](const auto& values) {
        for (const Value& v : values) each(v);
    };
    switch (h->kind) {
        case Kind::Vec: return all(static_cast<const VecObj*>(h)->items);
        case Kind::Tuple: return all(static_cast<const TupleObj*>(h)->items);
        case Kind::Struct: return all(static_cast<const StructObj*>(h)->fields);
        case Kind::Object:
            for (const ObjectField& f : static_cast<const ObjectObj*>(h)->map.entries()) each(f.value());
            return;
        case Kind::Option:
        case Kind::Result: return each(static_cast<const VariantObj*>(h)->value);
        case Kind::Function: return all(static_cast<const FunctionObj*>(h)->captures);
        case Kind::Range: {
            const auto* r = static_cast<const RangeObj*>(h);
            each(r->start);
            return each(r->end);
        }
        case Kind::HashMap:
        case Kind::HashSet: {
            const ValueMap& m = h->kind == Kind::HashMap ? static_cast<const HashMapObj*>(h)->map
                                                         : static_cast<const HashSetObj*>(h)->map;
            for (const MapEntry& e : m.entries()) {
                each(e.first);
                each(e.second);
            }
            return;
        }
        case Kind::VecDeque: {
            const ValueRing& ring = static_cast<const VecDequeObj*>(h)->items;
            for (size_t i = 0; i < ring.size(); ++i) each(ring[i]);
            return;
        }
        default: return;
    }
}
}  // namespace

int64_t held_bytes(const Value& v) {
    if (!v.is_heap()) return 0;
    // Only an object with more than one reference can be reached twice (a ring's too: the object
    // by which the walk enters it is held from outside the ring as well), so only those are noted.
    // Kept for the thread's next walk: a walk per event handler would otherwise allocate them.
    thread_local std::unordered_set<const Heap*> seen;
    thread_local std::vector<const Heap*> next;
    seen.clear();
    next.assign(1, v.heap());
    int64_t bytes = 0;
    while (!next.empty()) {
        const Heap* h = next.back();
        next.pop_back();
        if (h->refcount() > 1 && !seen.insert(h).second) continue;
        bytes += static_cast<int64_t>(object_bytes(h) + h->measured);
        for_each_held(h, [&](const Value& item) {
            if (item.is_heap()) next.push_back(item.heap());
        });
    }
    return bytes;
}

void Heap::measure() {
    auto now = static_cast<uint32_t>(std::min<size_t>(buffers_of(this), UINT32_MAX));
    const int64_t grown = static_cast<int64_t>(now) - static_cast<int64_t>(measured);
    memory::charge(grown);
    // Filling a grown buffer is work that no instruction shows (a native that copies a
    // megabyte): it costs one instruction per 64 bytes, so a loop around it runs out of its
    // slice, and meets its time limit, as soon as a loop of plain instructions would.
    if (grown > 0 && budget::detail::counter != budget::kUnlimited) budget::detail::counter -= grown / 64;
    measured = now;
}

ObjectMap::ObjectMap(const ObjectMap& o) {
    reserve(o.size());
    for (const ObjectField& e : o.entries()) {
        if (e.key_ & ObjectField::kOwned) insert(e.key(), e.value_);
        else insert(reinterpret_cast<InternedKey>(e.key_), e.value_);
    }
}

ObjectMap& ObjectMap::operator=(const ObjectMap& o) {
    if (this == &o) return *this;
    ObjectMap copy(o);
    std::swap(entries_, copy.entries_);
    std::swap(size_, copy.size_);
    std::swap(capacity_, copy.capacity_);
    std::swap(index_, copy.index_);
    std::swap(key_bytes_, copy.key_bytes_);
    std::swap(removed_, copy.removed_);
    return *this;
}

ObjectMap::~ObjectMap() { clear(); }

void ObjectMap::clear() {
    // Taken apart before any value is released, since a release may free other objects.
    ObjectField* entries = std::exchange(entries_, nullptr);
    uint32_t size = std::exchange(size_, 0);
    capacity_ = 0;
    key_bytes_ = 0;
    removed_ = 0;
    index_.drop();
    for (uint32_t i = 0; i < size; ++i) {
        if (entries[i].key_ & ObjectField::kOwned) delete &entries[i].key();
        entries[i].~ObjectField();
    }
    ::operator delete(entries);
}

int64_t ObjectMap::scan(std::string_view key) const {
    for (uint32_t i = 0; i < size_; ++i)
        if (entries_[i].live() && entries_[i].key() == key) return i;
    return -1;
}

int64_t ObjectMap::find(std::string_view key) const {
    if (!index_.built()) return scan(key);
    return index_.find(key_hash(key), [&](uint32_t i) { return entries_[i].live() && entries_[i].key() == key; });
}

int64_t ObjectMap::find(InternedKey key) {
    int64_t i = find(std::string_view(*key));
    if (i < 0) return i;
    ObjectField& e = entries_[i];
    if (e.key_ & ObjectField::kOwned) {
        key_bytes_ -= owned_key_bytes(e.key());
        delete &e.key();
    }
    e.key_ = reinterpret_cast<uintptr_t>(key);
    return i;
}

Value* ObjectMap::get(std::string_view key) {
    int64_t i = find(key);
    return i < 0 ? nullptr : &entries_[i].value_;
}

void ObjectMap::reserve(size_t n) {
    if (n > capacity_) rebuild(n);
}

void ObjectMap::rebuild(size_t capacity) {
    if (capacity > UINT32_MAX - 1) throw std::bad_alloc();
    PositionIndex index;
    if (size() > kIndexFrom) index.reset(capacity);
    auto* fresh = static_cast<ObjectField*>(::operator new(capacity * sizeof(ObjectField)));
    uint32_t live = 0;
    for (uint32_t i = 0; i < size_; ++i) {
        if (entries_[i].live()) new (fresh + live++) ObjectField(std::move(entries_[i]));
        entries_[i].~ObjectField();
    }
    ::operator delete(entries_);
    entries_ = fresh;
    size_ = live;
    removed_ = 0;
    capacity_ = static_cast<uint32_t>(capacity);
    index_ = std::move(index);
    if (index_.built()) reindex();
}

void ObjectMap::make_room() {
    // Room for as many again as are live: the removed places go in the move.
    if (size_ == capacity_) rebuild(std::max<size_t>(4, size() * 2));
    if (size_ + 1 > kIndexFrom && !index_.built()) {
        index_.reset(capacity_);
        reindex();
    }
}

// Fills an index reset for the capacity with every entry.
void ObjectMap::reindex() {
    for (uint32_t i = 0; i < size_; ++i)
        if (entries_[i].live()) index_.add(key_hash(entries_[i].key()), i);
}

void ObjectMap::close_gaps() {
    // Far below its room, the map gives the room back (as ValueMap::close_gaps does).
    if (size() * 4 < capacity_ && capacity_ > 16) {
        try {
            return rebuild(std::max<size_t>(4, size() * 2));
        } catch (const std::bad_alloc&) {
        }
    }
    uint32_t live = 0;
    for (uint32_t i = 0; i < size_; ++i)
        if (entries_[i].live() && live++ != i) entries_[live - 1] = std::move(entries_[i]);
    for (uint32_t i = live; i < size_; ++i) entries_[i].~ObjectField();
    size_ = live;
    removed_ = 0;
    if (size_ <= kIndexFrom) return index_.drop();
    index_.clear();
    reindex();
}

void ObjectMap::append(uintptr_t key, Value value) {
    new (entries_ + size_) ObjectField(key, std::move(value));
    ++size_;
    if (index_.built()) index_.add(key_hash(entries_[size_ - 1].key()), size_ - 1);
}

std::optional<Value> ObjectMap::insert(std::string key, Value value) {
    if (int64_t i = find(key); i >= 0) return std::exchange(entries_[i].value_, std::move(value));
    auto owned = std::make_unique<std::string>(std::move(key));
    make_room();
    key_bytes_ += owned_key_bytes(*owned);
    append(reinterpret_cast<uintptr_t>(owned.release()) | ObjectField::kOwned, std::move(value));
    return std::nullopt;
}

std::optional<Value> ObjectMap::insert(InternedKey key, Value value) {
    if (int64_t i = find(key); i >= 0) return std::exchange(entries_[i].value_, std::move(value));
    make_room();
    append(reinterpret_cast<uintptr_t>(key), std::move(value));
    return std::nullopt;
}

void ObjectMap::assign_literal(std::span<const InternedKey> keys, Value* values) {
    reserve(size_ + keys.size());
    if (size_ + keys.size() > kIndexFrom) {
        for (size_t k = 0; k < keys.size(); ++k) insert(keys[k], std::move(values[k]));
        return;
    }
    // Every key here is interned, so equal keys are equal pointers.
    for (size_t k = 0; k < keys.size(); ++k) {
        auto word = reinterpret_cast<uintptr_t>(keys[k]);
        uint32_t i = 0;
        while (i < size_ && entries_[i].key_ != word) ++i;
        if (i < size_) entries_[i].value_ = std::move(values[k]);
        else append(word, std::move(values[k]));
    }
}

std::optional<Value> ObjectMap::remove(std::string_view key) {
    int64_t found = find(key);
    if (found < 0) return std::nullopt;
    ObjectField& e = entries_[found];
    std::optional<Value> old = std::move(e.value_);
    const uintptr_t word = std::exchange(e.key_, 0);
    ++removed_;
    if (word & ObjectField::kOwned) {
        auto* owned = reinterpret_cast<std::string*>(word & ~ObjectField::kOwned);
        key_bytes_ -= owned_key_bytes(*owned);
        delete owned;
    }
    // Each close moves the live entries once, after at least as many removals as there are
    // left (or after the map fell below the index, a few entries): a constant cost each.
    if (removed_ > size() || (index_.built() && size() <= kIndexFrom)) close_gaps();
    return old;
}

size_t ObjectMap::buffer_bytes() const {
    return capacity_ * sizeof(ObjectField) + index_.bytes() + key_bytes_;
}

int64_t TypeRecord::field_index(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name) return static_cast<int64_t>(i);
    return -1;
}

namespace {
const TypeInfo* range_type(RangeKind k) {
    switch (k) {
        case RangeKind::HalfOpen: return &types::Range;
        case RangeKind::Inclusive: return &types::RangeInclusive;
        case RangeKind::From: return &types::RangeFrom;
        case RangeKind::To: return &types::RangeTo;
        case RangeKind::ToInclusive: return &types::RangeToInclusive;
        case RangeKind::Full: return &types::RangeFull;
    }
    return &types::Range;
}
}  // namespace

StructObj* StructObj::make(const TypeRecord* r, Value* from, uint32_t n) {
    return InlineValues::make<StructObj>(from, n, [r](void* block) { return ::new (block) StructObj(r); });
}

TupleObj* TupleObj::make(Value* from, uint32_t n) {
    const bool listed = std::any_of(from, from + n, is_tracked);
    return InlineValues::make<TupleObj>(from, n, [listed](void* block) { return ::new (block) TupleObj(listed); });
}

RangeObj::RangeObj(RangeKind k, Value s, Value e)
    : Heap(Kind::Range, range_type(k)), range(k), start(std::move(s)), end(std::move(e)) {}

namespace {
uint64_t combine(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; }

// A String key's hash, in one place for hash_key and the maps' inline path, which must agree.
inline uint64_t string_key_hash(const Value& key) { return std::hash<std::string>{}(key.as<StringObj>()->s); }

// An integer's hash is its value's, whichever its kind (is_integer). An i64 below zero shares
// its bits with a u64 past i64::MAX, which it never equals; keys_equal tells them apart.
// Numbers are mixed first: the index takes a hash's low bits, and combine's product keeps those
// from the low bits alone, which keys a large power of two apart (`k * 65536`) or whole floats
// share.
inline uint64_t integer_key_hash(const Value& key) {
    return combine(static_cast<uint64_t>(Tag::I64), hash_mix(key.raw()));
}
inline bool integers_equal(const Value& a, const Value& b) {
    if (a.raw() != b.raw()) return false;
    return a.tag() == b.tag() || static_cast<int64_t>(a.raw()) >= 0;
}

bool hash_seq(std::span<const Value> items, uint64_t seed, uint64_t& out, std::string& error) {
    uint64_t h = seed;
    for (const Value& v : items) {
        uint64_t e{};
        if (!hash_key(v, e, error)) return false;
        h = combine(h, e);
    }
    out = h;
    return true;
}
}  // namespace

bool hash_key(const Value& key, uint64_t& out, std::string& error) {
    switch (key.tag()) {
        case Tag::Unit: out = 0x51; return true;
        case Tag::Bool:
        case Tag::Char: out = combine(static_cast<uint64_t>(key.tag()), key.raw()); return true;
        case Tag::I64:
        case Tag::U64: out = integer_key_hash(key); return true;
        case Tag::F64: {
            double f = key.as_f64();
            if (std::isnan(f)) {
                error = "Cannot perform operation on float `NaN`";
                return false;
            }
            if (f == 0.0) f = 0.0;  // 0.0 and -0.0 are one key
            uint64_t bits{};
            std::memcpy(&bits, &f, sizeof bits);
            out = combine(static_cast<uint64_t>(Tag::F64), hash_mix(bits));
            return true;
        }
        case Tag::Heap: break;
        default:
            error = fmt::format("Unsupported unary operation `HASH` on {}", key.type_name());
            return false;
    }
    Heap* h = key.heap();
    switch (h->kind) {
        case Kind::String: out = string_key_hash(key); return true;
        case Kind::Bytes: out = combine(7, std::hash<std::string>{}(key.as<BytesObj>()->bytes)); return true;
        default: break;
    }
    ValueWalk walk(h);
    if (walk.too_deep()) {
        error = ValueWalk::error("hash").text();
        return false;
    }
    switch (h->kind) {
        case Kind::Vec: return hash_seq(key.as<VecObj>()->items, 11, out, error);
        case Kind::Tuple: return hash_seq(key.as<TupleObj>()->items, 13, out, error);
        case Kind::Option:
        case Kind::Result: {
            auto* v = key.as<VariantObj>();
            uint64_t inner = 0;
            if ((v->ok || h->kind == Kind::Result) && !hash_key(v->value, inner, error)) return false;
            out = combine(h->type->hash + (v->ok ? 1 : 0), inner);
            return true;
        }
        case Kind::Native: {
            auto* n = key.as<NativeObjBase>();
            if (!n->native->key) break;
            if (!h->readable()) {
                error = err::cannot_read(h->snapshot()).text();
                return false;
            }
            uint64_t inner{};
            if (!hash_key(n->native->key(*h), inner, error)) return false;
            out = combine(h->type->hash, inner);
            return true;
        }
        default: break;
    }
    error = fmt::format("Unsupported unary operation `HASH` on {}", key.type_name());
    return false;
}

bool keys_equal(const Value& a, const Value& b) {
    if (is_integer(a) && is_integer(b)) return integers_equal(a, b);
    if (a.tag() != b.tag()) return false;
    if (a.tag() == Tag::F64) return a.as_f64() == b.as_f64();
    if (!a.is_heap()) return a.raw() == b.raw();
    Heap* x = a.heap();
    Heap* y = b.heap();
    if (x == y) return true;
    if (x->kind != y->kind) return false;
    auto seq = [](std::span<const Value> p, std::span<const Value> q) {
        if (p.size() != q.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (!keys_equal(p[i], q[i])) return false;
        return true;
    };
    switch (x->kind) {
        case Kind::String: return a.as<StringObj>()->s == b.as<StringObj>()->s;
        case Kind::Bytes: return a.as<BytesObj>()->bytes == b.as<BytesObj>()->bytes;
        case Kind::Vec: return seq(a.as<VecObj>()->items, b.as<VecObj>()->items);
        case Kind::Tuple: return seq(a.as<TupleObj>()->items, b.as<TupleObj>()->items);
        case Kind::Option:
        case Kind::Result: {
            auto* p = a.as<VariantObj>();
            auto* q = b.as<VariantObj>();
            return p->ok == q->ok && keys_equal(p->value, q->value);
        }
        case Kind::Native: {
            // A key being written meanwhile cannot be read, so it matches only itself.
            const NativeType* t = a.as<NativeObjBase>()->native.get();
            return t == b.as<NativeObjBase>()->native.get() && t->key && x->readable() && y->readable() &&
                   keys_equal(t->key(*x), t->key(*y));
        }
        default: return false;
    }
}

namespace {
// hash_key and keys_equal with String and integer keys, which maps hold most, worked out inline.
inline bool key_hash(const Value& key, uint64_t& out, std::string& error) {
    if (key.is(Kind::String)) return out = string_key_hash(key), true;
    if (is_integer(key)) return out = integer_key_hash(key), true;
    return hash_key(key, out, error);
}
inline bool same_key(const Value& a, const Value& b) {
    if (a.is(Kind::String) && b.is(Kind::String)) return a.as<StringObj>()->s == b.as<StringObj>()->s;
    if (is_integer(a) && is_integer(b)) return integers_equal(a, b);
    return keys_equal(a, b);
}
}  // namespace

ValueMap::ValueMap(const ValueMap& o)
    : entries_(o.entries_),
      hashes_(o.hashes_),
      removed_(o.removed_),
      by_place_(o.by_place_),
      shift_(o.shift_),
      base_(o.base_) {
    if (entries_.empty()) return;
    // Keyed by places, the copy holds the room for its hashes all the same, as the map does.
    hashes_.reserve(entries_.capacity());
    index_.allocate(entries_.capacity());
    if (!by_place_) reindex();
}

ValueMap& ValueMap::operator=(const ValueMap& o) {
    if (this == &o) return *this;
    ValueMap copy(o);
    std::swap(entries_, copy.entries_);
    std::swap(hashes_, copy.hashes_);
    std::swap(index_, copy.index_);
    std::swap(removed_, copy.removed_);
    std::swap(by_place_, copy.by_place_);
    std::swap(shift_, copy.shift_);
    std::swap(base_, copy.base_);
    return *this;
}

__attribute__((always_inline)) inline int64_t ValueMap::position(const Value& key, uint64_t hash) const {
    if (!index_.built()) return -1;
    return index_.find(hash, [&](uint32_t i) { return hashes_[i] == hash && same_key(entries_[i].first, key); });
}

bool ValueMap::find_hashed(const Value& key, int64_t& index, std::string& error) const {
    uint64_t h{};
    if (!key_hash(key, h, error)) return false;
    // Only integers equal the keys of a map keyed by places.
    index = by_place_ ? -1 : position(key, h);
    return true;
}

void ValueMap::make_room() {
    if (has_room()) return;
    // Room for as many again as are live: when the removed places make that room, they are
    // taken back in place.
    const size_t capacity = std::max<size_t>({4, entries_.capacity(), size() * 2});
    if (capacity == entries_.capacity() && index_.built()) return close_gaps();
    rebuild(capacity);
}

// The places of a map's live entries, as closing its gaps meets them in order: whether they
// are evenly spaced, and by how many doublings. Places with no gaps between them, never seen,
// are one apart.
struct ValueMap::Spacing {
    size_t live = 0;
    size_t last = 0;
    size_t gap = 0;
    bool even = true;
    void see(size_t place) {
        if (live == 1) gap = place - last;
        else if (live > 1 && place - last != gap) even = false;
        last = place;
        ++live;
    }
    // The `count` places from `first` on, as seeing each in turn would.
    void see_run(size_t first, size_t count) {
        see(first);
        if (count == 1) return;
        see(first + 1);
        if (gap != 1) even = false;
        last = first + count - 1;
        live += count - 2;
    }
    // log2 of the gap, or -1 where the places are not a power of two apart.
    int doublings() const {
        if (live < 2) return 0;
        return even && std::has_single_bit(gap) ? std::countr_zero(gap) : -1;
    }
};

void ValueMap::rebuild(size_t capacity) {
    PositionIndex index;
    index.allocate(capacity);
    std::vector<uint64_t> hashes;
    hashes.reserve(capacity);
    if (removed_ == 0 && capacity >= entries_.capacity()) {
        // Grown with no gaps: the entries move to the larger buffer as they are, in one pass.
        entries_.reserve(capacity);
        hashes.assign(hashes_.begin(), hashes_.end());
        hashes_.swap(hashes);
        index_ = std::move(index);
        return settle(Spacing{});
    }
    std::vector<Entry> entries;
    entries.reserve(capacity);
    Spacing spaced;
    const bool gaps = by_place_ && removed_ != 0;
    for_live_runs([&](size_t first, size_t end) {
        if (gaps) spaced.see_run(first, end - first);
        entries.insert(entries.end(), std::make_move_iterator(entries_.begin() + first),
                       std::make_move_iterator(entries_.begin() + end));
        if (!by_place_) hashes.insert(hashes.end(), hashes_.begin() + first, hashes_.begin() + end);
    });
    entries_.swap(entries);
    hashes_.swap(hashes);
    index_ = std::move(index);
    removed_ = 0;
    settle(spaced);
}

__attribute__((always_inline)) inline bool ValueMap::replace(const Value& key, uint64_t hash, Value& value,
                                                          std::optional<Value>& old) {
    const int64_t i = position(key, hash);
    if (i < 0) return false;
    old = std::exchange(entries_[static_cast<size_t>(i)].second, std::move(value));
    return true;
}

__attribute__((always_inline)) inline void ValueMap::append(Value key, Value value, uint64_t hash) {
    if (by_place_) {
        if (follows(key)) return append_in_order(std::move(key), std::move(value));
        index_keys();
    }
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    index_.add(hash, static_cast<uint32_t>(entries_.size() - 1));
}

bool ValueMap::insert(Value key, Value value, std::optional<Value>& old, std::string& error) {
    uint64_t h{};
    if (!by_place_) {
        if (!key_hash(key, h, error)) return false;
        if (replace(key, h, value, old)) return true;
    } else if (is_integer(key)) {
        if (const int64_t i = place_of(key); i >= 0) {
            old = std::exchange(entries_[static_cast<size_t>(i)].second, std::move(value));
            return true;
        }
        h = integer_key_hash(key);
    } else if (!key_hash(key, h, error)) {
        return false;
    }
    make_room();
    append(std::move(key), std::move(value), h);
    return true;
}

bool ValueMap::insert_hashed_in_room(const Value& key, const Value& value) {
    uint64_t h{};
    std::string error;
    if (!key_hash(key, h, error)) return false;
    Value copy = value;
    std::optional<Value> old;
    if (replace(key, h, copy, old)) return true;
    if (!has_room()) return false;
    append(key, std::move(copy), h);
    return true;
}

void ValueMap::close_gaps() {
    // Far below its room, the map gives the room back: clearing an index as large as the room
    // at each close would cost the room, not the entries. Where that cannot be allocated, the
    // gaps close in place.
    if (size() * 4 < entries_.capacity() && entries_.capacity() > 16) {
        try {
            return rebuild(std::max<size_t>(4, size() * 2));
        } catch (const std::bad_alloc&) {
        }
    }
    Spacing spaced;
    size_t live = 0;
    for_live_runs([&](size_t first, size_t end) {
        if (by_place_) spaced.see_run(first, end - first);
        if (live == first) return void(live = end);
        // Every place before `first` is a removed one, whose value went, or one moved on from.
        if (!by_place_) std::copy(hashes_.begin() + first, hashes_.begin() + end, hashes_.begin() + live);
        for (size_t i = first; i < end; ++i, ++live) {
            entries_[live].first.take_from(entries_[i].first);
            entries_[live].second.take_from(entries_[i].second);
        }
    });
    entries_.resize(live);
    if (!by_place_) hashes_.resize(live);
    removed_ = 0;
    settle(spaced);
}

void ValueMap::clear() {
    entries_.clear();
    hashes_.clear();
    removed_ = 0;
    index_.drop();
    by_place_ = true;
    shift_ = 0;
}

void ValueMap::settle(const Spacing& spaced) {
    if (entries_.empty()) {
        by_place_ = true;
        shift_ = 0;
        hashes_.clear();
        return;
    }
    const int doublings = spaced.doublings();
    if (!by_place_ || doublings < 0 || shift_ + doublings >= 64) return index_keys();
    shift_ = entries_.size() < 2 ? 0 : static_cast<uint8_t>(shift_ + doublings);
    base_ = entries_[0].first.raw();
}

void ValueMap::index_keys() {
    if (by_place_) {
        // Within the room the buffer was given for the entries, so this allocates nothing.
        hashes_.resize(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entry_live(entries_[i])) hashes_[i] = integer_key_hash(entries_[i].first);
        by_place_ = false;
    }
    reindex();
}

// Fills the index, allocated for the capacity, with every live entry.
void ValueMap::reindex() {
    index_.clear();
    for (size_t i = 0; i < hashes_.size(); ++i)
        if (entry_live(entries_[i])) index_.add(hashes_[i], static_cast<uint32_t>(i));
}

ValueRing::ValueRing(const std::vector<Value>& items) : len_(items.size()) {
    slots_.reserve(items.capacity());
    slots_.assign(items.begin(), items.end());
    slots_.resize(items.capacity());
}

size_t ValueRing::capacity_for(size_t additional) const {
    constexpr size_t kMinCapacity = 4;
    const size_t most = slots_.max_size();
    if (slots_.size() - len_ >= additional) return slots_.size();
    if (additional > most - len_) return SIZE_MAX;
    size_t doubled = slots_.size() > most / 2 ? most : slots_.size() * 2;
    return std::max({len_ + additional, doubled, kMinCapacity});
}

void ValueRing::reserve(size_t additional) {
    size_t capacity = capacity_for(additional);
    if (capacity == SIZE_MAX) throw std::bad_alloc();
    if (capacity != slots_.size()) grow_to(capacity);
}

// The items move to the start of a new buffer, which is allocated before anything moves.
void ValueRing::grow_to(size_t capacity) {
    std::vector<Value> grown;
    grown.reserve(capacity);
    for (size_t i = 0; i < len_; ++i) grown.push_back(std::move((*this)[i]));
    grown.resize(capacity);
    slots_.swap(grown);
    head_ = 0;
}

void ValueRing::push_back(Value v) {
    if (len_ == slots_.size()) reserve(1);
    (*this)[len_] = std::move(v);
    ++len_;
}

void ValueRing::push_front(Value v) {
    if (len_ == slots_.size()) reserve(1);
    head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
    slots_[head_] = std::move(v);
    ++len_;
}

Value ValueRing::pop_front() {
    Value out = std::move(slots_[head_]);
    head_ = wrap(head_ + 1);
    --len_;
    return out;
}

Value ValueRing::pop_back() {
    --len_;
    return std::move((*this)[len_]);
}

void ValueRing::insert(size_t i, Value v) {
    if (len_ == slots_.size()) reserve(1);
    if (i < len_ - i) {
        head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
        for (size_t k = 0; k < i; ++k) (*this)[k] = std::move((*this)[k + 1]);
    } else {
        for (size_t k = len_; k > i; --k) (*this)[k] = std::move((*this)[k - 1]);
    }
    (*this)[i] = std::move(v);
    ++len_;
}

Value ValueRing::remove(size_t i) {
    Value out = std::move((*this)[i]);
    if (i < len_ - 1 - i) {
        for (size_t k = i; k > 0; --k) (*this)[k] = std::move((*this)[k - 1]);
        head_ = wrap(head_ + 1);
    } else {
        for (size_t k = i; k + 1 < len_; ++k) (*this)[k] = std::move((*this)[k + 1]);
    }
    --len_;
    return out;
}

// Each step frees a slot at one end before it fills one at the other, so nothing grows.
void ValueRing::rotate_left(size_t n) {
    if (n > len_ - n) return rotate_right(len_ - n);
    for (size_t k = 0; k < n; ++k) push_back(pop_front());
}

void ValueRing::rotate_right(size_t n) {
    if (n > len_ - n) return rotate_left(len_ - n);
    for (size_t k = 0; k < n; ++k) push_front(pop_back());
}

// The ring is empty before the items go, so a destructor they run finds it so.
void ValueRing::release() {
    std::vector<Value> items;
    items.swap(slots_);
    head_ = len_ = 0;
}

}  // namespace rune
