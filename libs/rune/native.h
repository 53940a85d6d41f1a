#pragma once
// Native (host) types: C++ values living in script heap objects. Scripts and host lists
// share one object through ordinary handles; each access borrows it, shared or exclusive,
// through the object's access word, so a borrow can fail while another is held.
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rune/error.h"
#include "rune/native_entry.h"
#include "rune/value.h"

namespace rune {

// Protocols a native type may implement. The first ten follow BinOp's order, and so do
// the ten assignment forms after them.
// INTO_ITER returns what `for` walks instead of the object. NEXT (and NEXT_BACK) make the
// object its own iterator, returning an Option; such a type also gets the Iterator methods.
// CLONE backs `clone(x)` and `x.clone()`. HASH is registered with TypeBuilder::hash.
enum class Protocol : uint8_t {
    Add, Sub, Mul, Div, Rem, BitAnd, BitOr, BitXor, Shl, Shr,
    AddAssign, SubAssign, MulAssign, DivAssign, RemAssign,
    BitAndAssign, BitOrAssign, BitXorAssign, ShlAssign, ShrAssign,
    Neg, Not, PartialEq, PartialCmp, IndexGet, IndexSet, DisplayFmt,
    IntoIter, Next, NextBack, Clone,
    Count,
};
const char* protocol_text(Protocol p);  // "ADD_ASSIGN"

// Field protocols: GET, SET and the ten compound assignments (in BinOp order).
enum class FieldProtocol : uint8_t {
    Get, Set, AddAssign, SubAssign, MulAssign, DivAssign, RemAssign,
    BitAndAssign, BitOrAssign, BitXorAssign, ShlAssign, ShrAssign,
    Count,
};
const char* field_protocol_text(FieldProtocol p);

struct NativeField {
    std::array<std::unique_ptr<NativeEntry>, static_cast<size_t>(FieldProtocol::Count)> fns;
    const NativeEntry* fn(FieldProtocol p) const { return fns[static_cast<size_t>(p)].get(); }
};

// A registered native type. Immutable once its module is installed.
struct NativeType {
    TypeInfo info;
    const void* tag = nullptr;  // identifies the C++ type
    std::unordered_map<std::string, NativeField> fields;
    std::array<std::unique_ptr<NativeEntry>, static_cast<size_t>(Protocol::Count)> protocols;
    // DEBUG_FMT; without it Debug prints `<T object at 0x…>`.
    std::function<void(const Heap&, std::string&)> debug;
    // HASH: the object's key as a plain value. Map keys hash and compare by it, without a
    // VM, so two objects with equal keys are one key.
    std::function<Value(const Heap&)> key;
    std::vector<std::string> field_names;  // the declared field list, for tools
    std::unordered_map<std::string, std::string> field_meanings;  // what each field holds, for tools

    const NativeEntry* protocol(Protocol p) const { return protocols[static_cast<size_t>(p)].get(); }
    const NativeField* field(std::string_view name) const {
        auto it = fields.find(std::string(name));
        return it == fields.end() ? nullptr : &it->second;
    }
};

// One address per C++ type, shared by every translation unit.
template <typename T>
inline const char type_tag = 0;

struct NativeObjBase : Heap {
    explicit NativeObjBase(std::shared_ptr<const NativeType> t)
        : Heap(Kind::Native, &t->info), native(std::move(t)) {}
    virtual ~NativeObjBase() = default;  // a NativeObj<T> goes as itself
    // Holding the type keeps its name and protocols valid for as long as the object lives.
    std::shared_ptr<const NativeType> native;
    const void* tag() const { return native->tag; }
};

template <typename T>
struct NativeObj : NativeObjBase {
    NativeObj(std::shared_ptr<const NativeType> t, T v) : NativeObjBase(std::move(t)), value(std::move(v)) {}
    T value;
};

inline const NativeType* native_type_of(const Value& v) {
    return v.is(Kind::Native) ? v.as<NativeObjBase>()->native.get() : nullptr;
}

// Whether the value is a native object of the C++ type T.
template <typename T>
bool is_native(const Value& v) {
    return v.is(Kind::Native) && v.as<NativeObjBase>()->tag() == &type_tag<T>;
}

// A shared borrow: the object cannot be written while one is held.
template <typename T>
class Ref {
public:
    Ref(Ref&& o) noexcept : heap_(std::exchange(o.heap_, nullptr)), value_(o.value_) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref& operator=(Ref&&) = delete;
    ~Ref() {
        if (heap_) --heap_->access;
    }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

private:
    template <typename>
    friend class Shared;
    Ref(Heap* h, const T* v) : heap_(h), value_(v) { ++heap_->access; }
    Heap* heap_;
    const T* value_;
};

// An exclusive borrow: no other borrow can be taken while it is held.
template <typename T>
class Mut {
public:
    Mut(Mut&& o) noexcept : heap_(std::exchange(o.heap_, nullptr)), value_(o.value_) {}
    Mut(const Mut&) = delete;
    Mut& operator=(const Mut&) = delete;
    Mut& operator=(Mut&&) = delete;
    ~Mut() {
        if (heap_) heap_->access &= ~Heap::kExclusive;
    }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    template <typename>
    friend class Shared;
    Mut(Heap* h, T* v) : heap_(h), value_(v) { heap_->access |= Heap::kExclusive; }
    Heap* heap_;
    T* value_;
};

// A handle to a native object of type T, for host code: kept in host lists beside the
// scripts' handles to the same object.
template <typename T>
class Shared {
public:
    // The handle, when the value is a native object of type T.
    static std::optional<Shared> from(const Value& v) {
        if (!is_native<T>(v)) return std::nullopt;
        return Shared(v);
    }
    // A new object; the type must be registered in the context that made `type`.
    static Shared make(std::shared_ptr<const NativeType> type, T value) {
        return Shared(Value::adopt(new NativeObj<T>(std::move(type), std::move(value))));
    }

    const Value& value() const { return value_; }
    // Object identity: two handles to one object.
    bool same(const Shared& o) const { return value_.heap() == o.value_.heap(); }
    const void* id() const { return value_.heap(); }

    bool can_read() const { return value_.heap()->readable(); }
    bool can_write() const { return value_.heap()->writable(); }
    // Non-failing tries, for host walks that skip what is busy.
    std::optional<Ref<T>> try_read() const {
        if (!can_read()) return std::nullopt;
        return Ref<T>(value_.heap(), &obj()->value);
    }
    std::optional<Mut<T>> try_write() const {
        if (!can_write()) return std::nullopt;
        return Mut<T>(value_.heap(), &obj()->value);
    }
    // The same with the engine's borrow error texts.
    std::expected<Ref<T>, VmError> read() const {
        if (!can_read()) return std::unexpected(err::cannot_read(value_.heap()->snapshot()));
        return Ref<T>(value_.heap(), &obj()->value);
    }
    std::expected<Mut<T>, VmError> write() const {
        if (!can_write()) return std::unexpected(err::cannot_write(value_.heap()->snapshot()));
        return Mut<T>(value_.heap(), &obj()->value);
    }

private:
    explicit Shared(Value v) : value_(std::move(v)) {}
    NativeObj<T>* obj() const { return value_.as<NativeObj<T>>(); }
    Value value_;
};

}  // namespace rune
