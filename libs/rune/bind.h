#pragma once
// Typed native functions: the argument kinds are deduced from the C++ signature, and the
// wrapper converts each argument in order with the engine's error texts (the chain records
// "Bad argument #k"), runs the body and converts its result.
//
// Parameters: bool, char32_t, double and float (floats only: an integer is refused),
// integers (i64 or u64 values that fit), std::string (a copy), std::string_view (borrowed
// for the call), Value (any value, unconverted), std::optional<T> (an Option),
// std::vector<T> (a Vec), ObjectRef (an Object, value_helpers.h), Shared<T> (a handle to a native object), and a native type T
// taken as `const T&` (shared borrow), `T&` (exclusive borrow) or `T` (a copy). A first
// parameter `Vm&` gives the body the VM, to call back into scripts.
//
// Results: void (unit), the same scalar and text kinds, Value, std::optional, std::vector,
// std::pair and std::tuple (a Tuple), Shared<T>, a native T (a new object), and
// std::expected<T, std::string> (the error becomes "Panicked: message") or
// std::expected<T, VmError> (the error reaches the script unchanged).
#include <concepts>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rune/native.h"
#include "rune/objects.h"
#include "rune/ops.h"
#include "rune/value_helpers.h"
#include "rune/vm.h"

namespace rune::bind {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};
template <typename T>
struct is_shared : std::false_type {};
template <typename T>
struct is_shared<Shared<T>> : std::true_type {};
template <typename T>
struct is_tuple : std::false_type {};
template <typename... T>
struct is_tuple<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct is_tuple<std::pair<A, B>> : std::true_type {};
template <typename T>
struct is_expected : std::false_type {};
template <typename T, typename E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char32_t> && !std::same_as<T, char>;

template <typename T>
constexpr bool is_native_class = std::is_class_v<T> && !std::same_as<T, Value> && !std::same_as<T, std::string> && !std::same_as<T, ObjectRef> &&
                                 !std::same_as<T, std::string_view> && !is_optional<T>::value &&
                                 !is_vector<T>::value && !is_shared<T>::value && !is_tuple<T>::value &&
                                 !is_expected<T>::value;

template <Integer T>
constexpr std::string_view integer_name() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "i8";
        else if constexpr (sizeof(T) == 2) return "i16";
        else if constexpr (sizeof(T) == 4) return "i32";
        else return "i64";
    } else {
        if constexpr (sizeof(T) == 1) return "u8";
        else if constexpr (sizeof(T) == 2) return "u16";
        else if constexpr (sizeof(T) == 4) return "u32";
        else return "u64";
    }
}

// The type name a native type's mismatch message expects.
std::string native_name(Vm& vm, const void* tag);
// Raises the borrow errors of a native argument.
bool borrow_failed(Vm& vm, uint32_t k, const Value& v, bool exclusive);
// Raises the error of a native type that the context does not know (a host bug).
bool unregistered(Vm& vm);

// Conversion of a plain (unborrowed) value from a script value, used for parameters and
// for the elements of Option and Vec parameters.
template <typename T>
struct From;

template <>
struct From<Value> {
    static bool convert(Vm&, const Value& v, uint32_t, Value& out) { return out = v, true; }
};
template <>
struct From<bool> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, bool& out) {
        if (v.tag() != Tag::Bool) return vm.fail_argument(k, err::expected_type(types::Bool.name, v.type_name()));
        return out = v.as_bool(), true;
    }
};
template <>
struct From<char32_t> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, char32_t& out) {
        if (v.tag() != Tag::Char) return vm.fail_argument(k, err::expected_type(types::Char.name, v.type_name()));
        return out = v.as_char(), true;
    }
};
template <std::floating_point T>
struct From<T> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, T& out) {
        if (v.tag() != Tag::F64) return vm.fail_argument(k, err::expected_type(types::F64.name, v.type_name()));
        return out = static_cast<T>(v.as_f64()), true;
    }
};
template <Integer T>
struct From<T> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, T& out) {
        bool fits = false;
        if (v.tag() == Tag::I64) {
            int64_t x = v.as_i64();
            if constexpr (std::is_signed_v<T>) fits = x >= std::numeric_limits<T>::min() && x <= std::numeric_limits<T>::max();
            else fits = x >= 0 && static_cast<uint64_t>(x) <= std::numeric_limits<T>::max();
        } else if (v.tag() == Tag::U64) {
            fits = v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
        } else {
            const TypeInfo& expected = std::is_signed_v<T> ? types::I64 : types::U64;
            return vm.fail_argument(k, err::expected_type(expected.name, v.type_name()));
        }
        if (!fits) return vm.fail_argument(k, err::integer_conversion(ops::value_text(v), integer_name<T>()));
        return out = static_cast<T>(v.raw()), true;
    }
};
template <>
struct From<std::string> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, std::string& out) {
        if (!v.is(Kind::String)) return vm.fail_argument(k, err::expected_type(types::String.name, v.type_name()));
        if (!ops::check_read(vm, v)) return false;
        return out = v.as<StringObj>()->s, true;
    }
};
template <>
struct From<ObjectRef> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, ObjectRef& out) {
        auto object = ObjectRef::from(v);
        if (!object) return vm.fail_argument(k, err::expected_type(types::Object.name, v.type_name()));
        return out = std::move(*object), true;
    }
};
template <typename T>
struct From<Shared<T>> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, std::optional<Shared<T>>& out) {
        out = Shared<T>::from(v);
        if (!out) return vm.fail_argument(k, err::expected_type(native_name(vm, &type_tag<T>), v.type_name()));
        return true;
    }
};
template <typename T>
struct From<std::optional<T>> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, std::optional<T>& out) {
        if (!v.is(Kind::Option)) return vm.fail_argument(k, err::expected_type(types::Option.name, v.type_name()));
        auto* o = v.as<VariantObj>();
        if (!o->ok) return out.reset(), true;
        T inner{};
        if (!From<T>::convert(vm, o->value, k, inner)) return false;
        return out = std::move(inner), true;
    }
};
template <typename T>
struct From<std::vector<T>> {
    static bool convert(Vm& vm, const Value& v, uint32_t k, std::vector<T>& out) {
        if (!v.is(Kind::Vec)) return vm.fail_argument(k, err::expected_type(types::Vec.name, v.type_name()));
        if (!ops::check_read(vm, v)) return false;
        const auto& items = v.as<VecObj>()->items;
        out.clear();
        out.reserve(items.size());
        for (const Value& item : items) {
            T x{};
            if (!From<T>::convert(vm, item, k, x)) return false;
            out.push_back(std::move(x));
        }
        return true;
    }
};

// One parameter: converts argument k and holds whatever borrow it needs until the call ends.
template <typename P>
struct Param {
    using D = std::remove_cvref_t<P>;
    D value{};
    bool load(Vm& vm, Value& v, uint32_t k) { return From<D>::convert(vm, v, k, value); }
    P get() { return static_cast<P>(value); }
};

template <>
struct Param<const Value&> {
    const Value* value = nullptr;
    bool load(Vm&, Value& v, uint32_t) { return value = &v, true; }
    const Value& get() { return *value; }
};

template <>
struct Param<std::string_view> {
    std::optional<SharedBorrow> borrow;
    std::string_view value;
    bool load(Vm& vm, Value& v, uint32_t k) {
        if (!v.is(Kind::String)) return vm.fail_argument(k, err::expected_type(types::String.name, v.type_name()));
        if (!ops::check_read(vm, v)) return false;
        borrow.emplace(v);
        value = v.as<StringObj>()->s;
        return true;
    }
    std::string_view get() { return value; }
};
template <>
struct Param<const std::string_view&> : Param<std::string_view> {};

template <typename T>
    requires is_shared<std::remove_cvref_t<T>>::value
struct Param<T> {
    using S = std::remove_cvref_t<T>;
    std::optional<S> value;
    bool load(Vm& vm, Value& v, uint32_t k) { return From<S>::convert(vm, v, k, value); }
    T get() { return *value; }
};

// Native objects: `const T&` borrows shared, `T&` exclusively, `T` copies under a shared
// borrow. The argument slot keeps the object alive until the call has returned.
template <typename P>
    requires is_native_class<std::remove_cvref_t<P>>
struct Param<P> {
    using T = std::remove_cvref_t<P>;
    static constexpr bool kExclusive = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    Heap* heap = nullptr;
    T* value = nullptr;
    Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;
    ~Param() {
        if (!heap) return;
        if constexpr (kExclusive) heap->access &= ~Heap::kExclusive;
        else --heap->access;
    }
    bool load(Vm& vm, Value& v, uint32_t k) {
        if (!is_native<T>(v)) return vm.fail_argument(k, err::expected_type(native_name(vm, &type_tag<T>), v.type_name()));
        Heap* h = v.heap();
        if (kExclusive ? !h->writable() : !h->readable()) return borrow_failed(vm, k, v, kExclusive);
        if constexpr (kExclusive) h->access |= Heap::kExclusive;
        else ++h->access;
        heap = h;
        value = &v.as<NativeObj<T>>()->value;
        return true;
    }
    P get() { return *value; }
};

// Conversion of a result into a script value.
template <typename T>
struct To;

template <typename T>
bool to_value(Vm& vm, T&& v, Value& out) {
    return To<std::remove_cvref_t<T>>::convert(vm, std::forward<T>(v), out);
}

template <>
struct To<Value> {
    static bool convert(Vm&, Value v, Value& out) { return out = std::move(v), true; }
};
template <>
struct To<bool> {
    static bool convert(Vm&, bool v, Value& out) { return out = Value::boolean(v), true; }
};
template <>
struct To<char32_t> {
    static bool convert(Vm&, char32_t v, Value& out) { return out = Value::character(v), true; }
};
template <std::floating_point T>
struct To<T> {
    static bool convert(Vm&, T v, Value& out) { return out = Value::f64(static_cast<double>(v)), true; }
};
template <Integer T>
struct To<T> {
    static bool convert(Vm&, T v, Value& out) {
        if constexpr (std::is_signed_v<T> || sizeof(T) < 8) out = Value::i64(static_cast<int64_t>(v));
        else out = Value::u64(v);
        return true;
    }
};
template <>
struct To<std::string> {
    static bool convert(Vm&, std::string v, Value& out) { return out = make_string(std::move(v)), true; }
};
template <>
struct To<std::string_view> {
    static bool convert(Vm&, std::string_view v, Value& out) { return out = make_string(std::string(v)), true; }
};
template <>
struct To<const char*> {
    static bool convert(Vm&, const char* v, Value& out) { return out = make_string(v), true; }
};
template <typename T>
struct To<Shared<T>> {
    static bool convert(Vm&, const Shared<T>& v, Value& out) { return out = v.value(), true; }
};
template <typename T>
struct To<std::optional<T>> {
    static bool convert(Vm& vm, std::optional<T> v, Value& out) {
        if (!v) return out = make_none(), true;
        Value inner;
        if (!to_value(vm, std::move(*v), inner)) return false;
        return out = make_some(std::move(inner)), true;
    }
};
template <typename T>
struct To<std::vector<T>> {
    static bool convert(Vm& vm, std::vector<T> v, Value& out) {
        std::vector<Value> items(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            if (!to_value(vm, std::move(v[i]), items[i])) return false;
        return out = make_vec(std::move(items)), true;
    }
};
template <typename Tup>
    requires is_tuple<Tup>::value
struct To<Tup> {
    static bool convert(Vm& vm, Tup v, Value& out) {
        std::vector<Value> items(std::tuple_size_v<Tup>);
        bool ok = std::apply(
            [&](auto&... x) {
                size_t i = 0;
                return (to_value(vm, std::move(x), items[i++]) && ...);
            },
            v);
        if (!ok) return false;
        return out = make_tuple(std::move(items)), true;
    }
};
template <typename T>
struct To<std::expected<T, std::string>> {
    static bool convert(Vm& vm, std::expected<T, std::string>&& v, Value& out) {
        if (!v) return vm.fail(err::panic(v.error()));
        if constexpr (std::is_void_v<T>) return out = Value(), true;
        else return to_value(vm, std::move(*v), out);
    }
};
template <typename T>
struct To<std::expected<T, VmError>> {
    static bool convert(Vm& vm, std::expected<T, VmError>&& v, Value& out) {
        if (!v) return vm.fail(std::move(v.error()));
        if constexpr (std::is_void_v<T>) return out = Value(), true;
        else return to_value(vm, std::move(*v), out);
    }
};
template <typename T>
    requires is_native_class<T>
struct To<T> {
    static bool convert(Vm& vm, T v, Value& out) {
        auto type = vm.context().native_type<T>();
        if (!type) return unregistered(vm);
        return out = Shared<T>::make(std::move(type), std::move(v)).value(), true;
    }
};

// A map key from plain data, built without a VM: numbers, bools, chars, text, and
// tuples, vectors and options of those.
template <typename K>
Value to_key(const K& k) {
    if constexpr (std::same_as<K, bool>) return Value::boolean(k);
    else if constexpr (std::same_as<K, char32_t>) return Value::character(k);
    else if constexpr (Integer<K>) {
        if constexpr (std::is_signed_v<K> || sizeof(K) < 8) return Value::i64(static_cast<int64_t>(k));
        else return Value::u64(k);
    } else if constexpr (std::floating_point<K>) return Value::f64(static_cast<double>(k));
    else if constexpr (std::convertible_to<const K&, std::string_view>) return make_string(std::string(std::string_view(k)));
    else if constexpr (is_optional<K>::value) return k ? make_some(to_key(*k)) : make_none();
    else if constexpr (is_vector<K>::value) {
        std::vector<Value> items;
        items.reserve(k.size());
        for (const auto& x : k) items.push_back(to_key(x));
        return make_vec(std::move(items));
    } else {
        static_assert(is_tuple<K>::value, "a key is plain data: numbers, text, or tuples, vectors and options of those");
        return std::apply([](const auto&... x) { return make_tuple({to_key(x)...}); }, k);
    }
}

// The signature of a callable.
template <typename F>
struct Signature : Signature<decltype(&F::operator())> {};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <typename Tuple>
struct TakesVm : std::false_type {};
template <typename... A>
struct TakesVm<std::tuple<Vm&, A...>> : std::true_type {};

template <typename Tuple>
struct DropVm {
    using type = Tuple;
};
template <typename... A>
struct DropVm<std::tuple<Vm&, A...>> {
    using type = std::tuple<A...>;
};

template <typename F, typename R, typename... A, size_t... I>
bool invoke(F& f, Vm& vm, Value* args, Value& out, std::tuple<A...>*, std::index_sequence<I...>) {
    std::tuple<Param<A>...> params;
    if (!(std::get<I>(params).load(vm, args[I], static_cast<uint32_t>(I)) && ...)) return false;
    auto call = [&]() -> decltype(auto) {
        if constexpr (TakesVm<typename Signature<F>::Args>::value) return f(vm, std::get<I>(params).get()...);
        else return f(std::get<I>(params).get()...);
    };
    if constexpr (std::is_void_v<R>) {
        call();
        out = Value();
        return true;
    } else {
        return to_value(vm, call(), out);
    }
}

// How the reference names what a parameter takes; "" for a native type, whose script name
// only the context knows.
template <typename P>
constexpr std::string_view param_kind() {
    using T = std::remove_cvref_t<P>;
    if constexpr (std::same_as<T, bool>) return "bool";
    else if constexpr (std::same_as<T, char32_t>) return "char";
    else if constexpr (std::floating_point<T>) return "float";
    else if constexpr (Integer<T>) return "integer";
    else if constexpr (std::same_as<T, std::string> || std::same_as<T, std::string_view>) return "string";
    else if constexpr (std::same_as<T, Value>) return "any";
    else if constexpr (std::same_as<T, ObjectRef>) return "object";
    else if constexpr (is_optional<T>::value) return "option";
    else if constexpr (is_vector<T>::value) return "list";
    else return "";
}

// The kinds of a callable's script parameters, in order.
template <typename F>
std::vector<std::string> arg_kinds() {
    using Args = typename DropVm<typename Signature<std::decay_t<F>>::Args>::type;
    return []<typename... A>(std::tuple<A...>*) {
        return std::vector<std::string>{std::string(param_kind<A>())...};
    }(static_cast<Args*>(nullptr));
}

// "Option" when a callable returns an Option (also behind a refusal, which raises instead of
// returning), "" otherwise.
template <typename R>
struct ReturnsOption : is_optional<R> {};
template <typename T, typename E>
struct ReturnsOption<std::expected<T, E>> : is_optional<T> {};

template <typename F>
std::string return_kind() {
    return ReturnsOption<typename Signature<std::decay_t<F>>::Result>::value ? "Option" : "";
}

// Wraps a callable into an entry's call and gives its script arity.
template <typename F>
std::pair<NativeCall, int32_t> wrap(F f) {
    using S = Signature<std::decay_t<F>>;
    using R = typename S::Result;
    using Args = typename DropVm<typename S::Args>::type;
    NativeCall call = [f = std::move(f)](Vm& vm, Value* args, uint32_t, Value& out) mutable {
        return invoke<std::decay_t<F>, R>(f, vm, args, out, static_cast<Args*>(nullptr),
                                          std::make_index_sequence<std::tuple_size_v<Args>>{});
    };
    return {std::move(call), static_cast<int32_t>(std::tuple_size_v<Args>)};
}

}  // namespace rune::bind
