#pragma once
// Values are 16-byte tagged structs. Unit, bool, char, both integer kinds, floats, types,
// orderings and hashes live inline; everything else is a reference-counted heap object
// shared by every handle (Rune's shared-mutation semantics). NaN-boxing would not fit:
// full-range i64 and u64 must stay unboxed.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "rune/hash.h"
#include "rune/memory.h"

namespace rune {

// Heap is the only tag with the high bit set, so a scan over many slots can OR their tags
// together and test once whether any holds a heap value.
enum class Tag : uint8_t { Empty, Unit, Bool, Char, I64, U64, F64, Type, Ordering, Hash, Heap = 0x80 };

// Heap object kinds: the VM switches on these on its fast paths instead of calling virtuals.
enum class Kind : uint8_t {
    String, Bytes, Vec, Tuple, Object, Option, Result, Struct, Function, Range,
    Iterator, Generator, GeneratorState, HashMap, HashSet, VecDeque, Opaque, Native,
};

// The name and hash under which a type appears in messages, `is` tests and method dispatch.
struct TypeInfo {
    Hash hash;
    std::string name;
};

// Every heap object starts with this header. `access` packs the borrow state that the
// "value has snapshot" messages print: shared count, exclusive bit and moved bit.
// The header has no virtual table: an object is freed and its buffers measured by a switch on
// its kind (objects.cpp), which spares every object a pointer. The kinds made of many C++ types
// (iterators, native objects) keep a virtual destructor in their own base.
struct Heap {
    static constexpr uint32_t kShared = 0x00ffffffu;
    static constexpr uint32_t kExclusive = 1u << 30;
    static constexpr uint32_t kMoved = 1u << 31;

    // The count of references, in the low 31 bits of `counts`. The top bit is the cycle
    // collector's (collector.h): set while a container is a candidate-to-be, whose release to a
    // count above zero puts it in its record's buffer of candidates. So a release tests one
    // signed number for both: at most zero is a count of zero or a candidate.
    // Signed, so that the decrement and the test are one instruction and a branch.
    static constexpr int32_t kCandidate = INT32_MIN;
    static constexpr int32_t kCount = INT32_MAX;
    uint32_t refcount() const { return static_cast<uint32_t>(counts & kCount); }

    // The rest of the collector's state of a container, zero for every other object.
    static constexpr uint8_t kContainer = 1;  // a Tracked in a record (collector.h: listed)
    static constexpr uint8_t kBuffered = 2;   // in its record's buffer, at collector_slot
    static constexpr uint8_t kHeld = 4;       // a frame's slot holds it: only while a pass runs

    int32_t counts = 1;
    uint32_t access = 0;
    Kind kind;
    uint8_t collector = 0;
    uint16_t collector_pass = 0;  // the last pass that reached it, as a hint (in the header's padding)
    // Bytes of buffers last measured for the memory limit (in the header's padding).
    uint32_t measured = 0;
    const TypeInfo* type;

    Heap(Kind k, const TypeInfo* t) : kind(k), type(t) {}
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Every object's own size counts towards the memory limit, whichever site makes it.
    // Out of line, like measure(), to keep the dispatch loop's many allocation sites small.
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes);
    // Frees an object whose last reference went, without recursion: the objects its values
    // held that go with it wait on a list, so a value nested a million deep frees in a loop.
    static void destroy(Heap* p) noexcept;
    // Destroys and frees the object as the type its kind names (objects.cpp).
    static void free_object(Heap* p) noexcept;
    // After a release: destroys an object whose count is zero, else puts the container in its
    // record's buffer of candidates (collector.cpp).
    static void released(Heap* p) noexcept;
    // The bytes of the buffers the object owns (string text, vector slots, map entries), by
    // its kind (objects.cpp).
    size_t buffer_bytes() const;
    // Counts a change in those buffers; a buffer counts at most 4 GiB, far past any limit.
    void measure();

    bool readable() const { return (access & (kMoved | kExclusive)) == 0; }
    bool writable() const { return access == 0; }
    // "--000001": moved flag, exclusive flag, six-digit shared count.
    std::string snapshot() const;

protected:
    // Only as the object's own type (free_object): a Heap* alone does not know what to destroy.
    ~Heap() {
        if (measured) memory::charge(-static_cast<int64_t>(measured));
    }
};

enum class Ordering : int8_t { Less = -1, Equal = 0, Greater = 1 };

class Value {
public:
    Value() : tag_(Tag::Unit), u_(0) {}
    ~Value() { release(); }
    Value(const Value& o) : tag_(o.tag_), u_(o.u_) { retain(); }
    Value(Value&& o) noexcept : tag_(o.tag_), u_(o.u_) { o.tag_ = Tag::Unit; }
    // Reads `o` before releasing the old value: `o` may live inside the object released.
    // Forced inline: the VM's dispatch function is too large for the compiler to inline them.
    __attribute__((always_inline)) Value& operator=(const Value& o) {
        Tag t = o.tag_;
        uint64_t bits = o.u_;
        if (t == Tag::Heap) ++o.p_->counts;
        release();
        tag_ = t;
        u_ = bits;
        return *this;
    }
    // Safe on itself without comparing addresses (a comparison would keep a temporary source in
    // memory): `o` is unit by the time the old value is released.
    __attribute__((always_inline)) Value& operator=(Value&& o) noexcept {
        Tag t = o.tag_;
        uint64_t bits = o.u_;
        o.tag_ = Tag::Unit;
        release();
        tag_ = t;
        u_ = bits;
        return *this;
    }

    static Value empty() { return Value(Tag::Empty, 0); }
    static Value unit() { return Value(); }
    static Value boolean(bool b) { return Value(Tag::Bool, b ? 1 : 0); }
    static Value character(char32_t c) { return Value(Tag::Char, c); }
    static Value i64(int64_t i) { return Value(Tag::I64, static_cast<uint64_t>(i)); }
    static Value u64(uint64_t u) { return Value(Tag::U64, u); }
    static Value f64(double f) {
        Value v(Tag::F64, 0);
        v.f_ = f;
        return v;
    }
    static Value type(Hash h) { return Value(Tag::Type, h); }
    static Value ordering(Ordering o) { return Value(Tag::Ordering, static_cast<uint64_t>(static_cast<int64_t>(o))); }
    static Value hash(Hash h) { return Value(Tag::Hash, h); }
    // Takes over one reference (a freshly made object starts with a count of 1).
    static Value adopt(Heap* p) {
        if (memory::limited()) [[unlikely]] p->measure();
        return adopt_bufferless(p);
    }
    // The same for an object that holds no buffers (an Option or Result): nothing to measure.
    static Value adopt_bufferless(Heap* p) {
        Value v(Tag::Heap, 0);
        v.p_ = p;
        return v;
    }

    Tag tag() const { return tag_; }
    bool is_heap() const { return tag_ == Tag::Heap; }
    bool is(Kind k) const { return tag_ == Tag::Heap && p_->kind == k; }
    // Conditions take only the exact value `true`.
    bool is_true() const { return tag_ == Tag::Bool && u_ == 1; }
    bool is_false() const { return tag_ == Tag::Bool && u_ == 0; }

    bool as_bool() const { return u_ != 0; }
    char32_t as_char() const { return static_cast<char32_t>(u_); }
    int64_t as_i64() const { return i_; }
    uint64_t as_u64() const { return u_; }
    double as_f64() const { return f_; }
    Hash as_hash() const { return u_; }
    Ordering as_ordering() const { return static_cast<Ordering>(static_cast<int8_t>(i_)); }
    Heap* heap() const { return p_; }
    template <typename T>
    T* as() const { return static_cast<T*>(p_); }

    // In-place updates of inline values, for the VM's fast paths.
    void set_i64(int64_t i) { i_ = i; }
    // Any value replaced by an integer, with no temporary Value (which the VM's dispatch
    // function would keep in memory).
    void assign_i64(int64_t i) {
        release();
        tag_ = Tag::I64;
        i_ = i;
    }
    // Back to unit, releasing a heap value: cheaper than assigning a fresh unit.
    void clear() {
        release();
        tag_ = Tag::Unit;
        u_ = 0;
    }
    // Moves `o` into a slot that holds no heap value (a fresh frame's), leaving `o` unit:
    // no reference count changes and nothing to release.
    void take_from(Value& o) {
        tag_ = o.tag_;
        u_ = o.u_;
        o.tag_ = Tag::Unit;
    }
    // Stores an inline value (never a heap one) into a slot that holds no heap value either:
    // nothing to count or release, so the VM's fast paths make no call that would keep their
    // values in memory.
    void overwrite_inline(const Value& v) {
        tag_ = v.tag_;
        u_ = v.u_;
    }
    uint64_t raw() const { return u_; }

    const TypeInfo& type_info() const;
    Hash type_hash() const;
    const std::string& type_name() const { return type_info().name; }

private:
    Value(Tag t, uint64_t bits) : tag_(t), u_(bits) {}
    void retain() const {
        if (tag_ == Tag::Heap) ++p_->counts;
    }
    // A container whose count falls but not to zero may have just lost the last reference from
    // outside a ring: it becomes a candidate of the next pass, once until that pass. The same
    // test as for a count of zero (Heap::counts).
    void release() {
        if (tag_ == Tag::Heap) release_heap(p_);
    }
    static void release_heap(Heap* p) {
#if defined(__x86_64__) && defined(__GNUC__)
        // GCC loads, decrements, stores and tests for a signed test of a count in memory, where
        // one decrement in place sets the flags that the branch reads.
        asm goto("decl %0\n\tjle %l[counted]" : "+m"(p->counts) : : "cc" : counted);
        return;
    counted:
        Heap::released(p);
#else
        if (--p->counts <= 0) [[unlikely]] Heap::released(p);
#endif
    }

    Tag tag_;
    union {
        uint64_t u_;
        int64_t i_;
        double f_;
        Heap* p_;
    };
};

static_assert(sizeof(Value) == 16);

}  // namespace rune
