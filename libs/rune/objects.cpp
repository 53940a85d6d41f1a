#include "rune/objects.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "rune/error.h"
#include "rune/native.h"
#include "rune/value_walk.h"

namespace rune {

int64_t ObjectMap::find(std::string_view key) const {
    if (entries_.size() < kIndexFrom) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return static_cast<int64_t>(i);
        return -1;
    }
    auto it = index_.find(std::string(key));
    return it == index_.end() ? -1 : static_cast<int64_t>(it->second);
}

int64_t ObjectMap::find(InternedKey key) {
    int64_t i = find(std::string_view(*key));
    if (i >= 0) known_[static_cast<size_t>(i)] = key;
    return i;
}

Value* ObjectMap::get(std::string_view key) {
    int64_t i = find(key);
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

void ObjectMap::reserve(size_t n) {
    entries_.reserve(n);
    known_.reserve(n);
}

std::optional<Value> ObjectMap::insert(std::string key, Value value) {
    if (entries_.size() >= kIndexFrom) {
        // Indexed: one hash lookup both finds the key and claims its slot.
        auto [it, added] = index_.try_emplace(key, static_cast<uint32_t>(entries_.size()));
        if (!added) return std::exchange(entries_[it->second].second, std::move(value));
        key_bytes_ += text_bytes(key);
        entries_.emplace_back(std::move(key), std::move(value));
        known_.push_back(nullptr);
        return std::nullopt;
    }
    if (int64_t i = find(key); i >= 0) {
        std::optional<Value> old = std::move(entries_[static_cast<size_t>(i)].second);
        entries_[static_cast<size_t>(i)].second = std::move(value);
        return old;
    }
    key_bytes_ += text_bytes(key);
    entries_.emplace_back(std::move(key), std::move(value));
    known_.push_back(nullptr);
    if (entries_.size() == kIndexFrom) reindex();
    return std::nullopt;
}

std::optional<Value> ObjectMap::insert(InternedKey key, Value value) {
    std::optional<Value> old = insert(*key, std::move(value));
    if (old) find(key);
    else known_.back() = key;
    return old;
}

std::optional<Value> ObjectMap::remove(std::string_view key) {
    int64_t i = find(key);
    if (i < 0) return std::nullopt;
    std::optional<Value> old = std::move(entries_[static_cast<size_t>(i)].second);
    key_bytes_ -= text_bytes(entries_[static_cast<size_t>(i)].first);
    entries_.erase(entries_.begin() + i);
    known_.erase(known_.begin() + i);
    reindex();
    return old;
}

void ObjectMap::clear() {
    entries_.clear();
    known_.clear();
    index_.clear();
    key_bytes_ = 0;
}

namespace {
// A hash-table node: the element, the next pointer and the cached hash; plus the buckets.
template <typename Table>
size_t index_bytes(const Table& t) {
    return t.size() * (sizeof(typename Table::value_type) + 2 * sizeof(void*)) + t.bucket_count() * sizeof(void*);
}
}  // namespace

size_t ObjectMap::buffer_bytes() const {
    // Indexed keys are held twice, once by the index.
    size_t keys = index_.empty() ? key_bytes_ : 2 * key_bytes_;
    return entries_.capacity() * sizeof(Entry) + known_.capacity() * sizeof(InternedKey) + keys + index_bytes(index_);
}

size_t ValueMap::buffer_bytes() const {
    return entries_.capacity() * sizeof(Entry) + hashes_.capacity() * sizeof(uint64_t) + index_bytes(index_);
}

void ObjectMap::reindex() {
    index_.clear();
    if (entries_.size() < kIndexFrom) return;
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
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

RangeObj::RangeObj(RangeKind k, Value s, Value e)
    : Heap(Kind::Range, range_type(k)), range(k), start(std::move(s)), end(std::move(e)) {}

namespace {
uint64_t combine(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull; }

bool hash_seq(const std::vector<Value>& items, uint64_t seed, uint64_t& out, std::string& error) {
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
        case Tag::Char:
        case Tag::I64:
        case Tag::U64: out = combine(static_cast<uint64_t>(key.tag()), key.raw()); return true;
        case Tag::F64: {
            double f = key.as_f64();
            if (std::isnan(f)) {
                error = "Cannot perform operation on float `NaN`";
                return false;
            }
            if (f == 0.0) f = 0.0;  // 0.0 and -0.0 are one key
            uint64_t bits{};
            std::memcpy(&bits, &f, sizeof bits);
            out = combine(static_cast<uint64_t>(Tag::F64), bits);
            return true;
        }
        case Tag::Heap: break;
        default:
            error = fmt::format("Unsupported unary operation `HASH` on {}", key.type_name());
            return false;
    }
    Heap* h = key.heap();
    switch (h->kind) {
        case Kind::String: out = std::hash<std::string>{}(key.as<StringObj>()->s); return true;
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
    if (a.tag() != b.tag()) return false;
    if (a.tag() == Tag::F64) return a.as_f64() == b.as_f64();
    if (!a.is_heap()) return a.raw() == b.raw();
    Heap* x = a.heap();
    Heap* y = b.heap();
    if (x == y) return true;
    if (x->kind != y->kind) return false;
    auto seq = [](const std::vector<Value>& p, const std::vector<Value>& q) {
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

bool ValueMap::find(const Value& key, int64_t& index, std::string& error) const {
    uint64_t h{};
    if (!hash_key(key, h, error)) return false;
    index = -1;
    auto [lo, hi] = index_.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
        if (keys_equal(entries_[it->second].first, key)) {
            index = it->second;
            break;
        }
    }
    return true;
}

bool ValueMap::insert(Value key, Value value, std::optional<Value>& old, std::string& error) {
    int64_t i{};
    if (!find(key, i, error)) return false;
    if (i >= 0) {
        old = std::move(entries_[static_cast<size_t>(i)].second);
        entries_[static_cast<size_t>(i)].second = std::move(value);
        return true;
    }
    uint64_t h{};
    hash_key(key, h, error);
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(h);
    index_.emplace(h, entries_.size() - 1);
    return true;
}

bool ValueMap::remove(const Value& key, std::optional<Value>& old, std::string& error) {
    int64_t i{};
    if (!find(key, i, error)) return false;
    if (i < 0) return true;
    old = std::move(entries_[static_cast<size_t>(i)].second);
    entries_.erase(entries_.begin() + i);
    hashes_.erase(hashes_.begin() + i);
    reindex();
    return true;
}

void ValueMap::clear() {
    entries_.clear();
    hashes_.clear();
    index_.clear();
}

void ValueMap::reindex() {
    index_.clear();
    for (size_t i = 0; i < hashes_.size(); ++i) index_.emplace(hashes_[i], i);
}

}  // namespace rune
