#pragma once
// Records, lists, maps and enumerations to and from JSON, made from declarations.
//
// A record is read and written from one field list:
//
//   template <> struct json::RecordTraits<LockedDependency> {
//       static constexpr std::string_view name = "LockedDependency";
//       static constexpr bool reject_unknown = false;
//       static constexpr auto fields = std::make_tuple(
//           json::required("version", &LockedDependency::version), ...);
//   };
//
// A record takes the object form (keys in any order) or the array form (values in declared
// order). Each field is required, optional (an std::optional member: null or absent is none,
// but the array form must reach it), optional with default (may also be missing from the end
// of the array form) or defaulted (keeps the value the record was constructed with when
// absent; null is refused). The writer emits the declared order; an optional's absence is
// written as null or left out, and a defaulted list or text may be left out when empty.
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/result.h"
#include "protocol/json_reader.h"
#include "protocol/json_writer.h"

namespace protocol::json {

template <typename T>
struct RecordTraits;
template <typename E>
struct EnumTraits;  // names: the wire strings in declared order

template <typename T>
concept IsRecord = requires { RecordTraits<T>::fields; };
template <typename E>
concept IsEnum = std::is_enum_v<E> && requires { EnumTraits<E>::names; };

enum class Presence { required, optional, optional_default, defaulted };
enum class Omit { never, when_none, when_empty };

template <typename T>
struct Codec;

// `C` reads and writes the member: its type's own codec unless the field names another.
template <typename R, typename M, typename C = Codec<M>>
struct Field {
    using codec = C;
    std::string_view key;
    M R::*member;
    Presence presence;
    Omit omit;
};

template <typename R, typename M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
    return {key, member, Presence::required, Omit::never};
}
template <typename R, typename M>
constexpr Field<R, M> optional(std::string_view key, M R::*member, Omit omit = Omit::never) {
    return {key, member, Presence::optional, omit};
}
template <typename R, typename M>
constexpr Field<R, M> optional_default(std::string_view key, M R::*member, Omit omit = Omit::never) {
    return {key, member, Presence::optional_default, omit};
}
template <typename R, typename M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member, Omit omit = Omit::never) {
    return {key, member, Presence::defaulted, omit};
}
// The same field, read and written by the codec `C`.
template <typename C, typename R, typename M>
constexpr Field<R, M, C> with_codec(Field<R, M> field) {
    return {field.key, field.member, field.presence, field.omit};
}

// "`a` or `b`" for two names, "one of `a`, `b`, `c`" for more.
template <size_t N>
std::string one_of(const std::array<std::string_view, N>& names) {
    if constexpr (N == 1) return fmt::format("`{}`", names[0]);
    if constexpr (N == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (size_t i = 0; i < N; ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    return out;
}

template <typename I>
Read<I> read_integer(Reader& r, std::string_view expecting) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
    if (c != '-' && (c < '0' || c > '9')) return std::unexpected(r.invalid_type(expecting));
    auto number = TRY(r.parse_number());
    using Kind = Number::Kind;
    if (number.kind == Kind::floating)
        return std::unexpected(r.error_here(fmt::format("invalid type: {}, expected {}", found_text(number), expecting)));
    const bool fits = number.kind == Kind::unsigned_integer
                          ? number.u <= static_cast<uint64_t>(std::numeric_limits<I>::max())
                          : std::is_signed_v<I> && number.i >= static_cast<int64_t>(std::numeric_limits<I>::min());
    if (!fits)
        return std::unexpected(r.error_here(fmt::format("invalid value: {}, expected {}", found_text(number), expecting)));
    return number.kind == Kind::unsigned_integer ? static_cast<I>(number.u) : static_cast<I>(number.i);
}

template <typename I>
    requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct Codec<I> {
    static constexpr std::string_view expecting = std::is_same_v<I, uint16_t>   ? "u16"
                                                  : std::is_same_v<I, uint32_t> ? "u32"
                                                  : std::is_same_v<I, int32_t>  ? "i32"
                                                  : std::is_same_v<I, uint64_t> ? "u64"
                                                                                : "i64";
    static Read<I> read(Reader& r) { return read_integer<I>(r, expecting); }
    static void write(Writer& w, I value) { w.integer(value); }
};

template <>
struct Codec<bool> {
    static Read<bool> read(Reader& r) {
        const int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c != 't' && c != 'f') return std::unexpected(r.invalid_type("a boolean"));
        r.advance();
        TRY_VOID(r.parse_ident(c == 't' ? "rue" : "alse"));
        return c == 't';
    }
    static void write(Writer& w, bool value) { w.boolean(value); }
};

template <>
struct Codec<std::string> {
    static Read<std::string> read(Reader& r) {
        const int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c != '"') return std::unexpected(r.invalid_type("a string"));
        std::string scratch;
        auto text = TRY(r.parse_string(scratch));
        if (text.data() == scratch.data()) return scratch;
        return std::string(text);
    }
    static void write(Writer& w, const std::string& value) { w.string(value); }
};

template <typename T>
struct Codec<std::optional<T>> {
    static Read<std::optional<T>> read(Reader& r) {
        if (r.peek_ws() == 'n') {
            r.advance();
            TRY_VOID(r.parse_ident("ull"));
            return std::nullopt;
        }
        auto value = TRY(Codec<T>::read(r));
        return std::optional<T>(std::move(value));
    }
    static void write(Writer& w, const std::optional<T>& value) {
        if (value)
            Codec<T>::write(w, *value);
        else
            w.null();
    }
};

// The answer "nothing": the JSON null and no other value.
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
// Any one JSON value, checked whole and dropped: for answers that only need to be valid.
struct AnyValue {
    bool operator==(const AnyValue&) const = default;
};

template <>
struct Codec<Nothing> {
    static Read<Nothing> read(Reader& r) {
        const int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c != 'n') return std::unexpected(r.invalid_type("unit"));
        r.advance();
        TRY_VOID(r.parse_ident("ull"));
        return Nothing{};
    }
    static void write(Writer& w, Nothing) { w.null(); }
};

template <>
struct Codec<AnyValue> {
    static Read<AnyValue> read(Reader& r) {
        TRY_VOID(r.skip_value());
        return AnyValue{};
    }
    static void write(Writer& w, AnyValue) { w.null(); }
};

// Steps into the array or object that opens with `open` at the reader's position, or fails as
// the reader does where it expected `expecting`.
inline Read<void> enter_value(Reader& r, char open, std::string_view expecting) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
    if (c != open) return std::unexpected(r.invalid_type(expecting));
    TRY_VOID(r.enter());
    r.advance();
    return {};
}

// A sequence of T, each element handed to `take` as soon as it is read: for readers that keep
// only some of them.
template <typename T, typename Take>
Read<void> read_sequence(Reader& r, Take&& take) {
    TRY_VOID(enter_value(r, '[', "a sequence"));
    bool first = true;
    while (true) {
        auto more = TRY(r.next_element(first));
        if (!more) break;
        take(TRY(Codec<T>::read(r)));
    }
    TRY_VOID(r.end_array());
    r.leave();
    return {};
}

// A map of text keys to V, each entry handed to `take` (key, value) in the order written.
template <typename V, typename Take>
Read<void> read_map_entries(Reader& r, Take&& take) {
    TRY_VOID(enter_value(r, '{', "a map"));
    std::string scratch;
    std::string_view key;
    bool first = true;
    while (true) {
        auto more = TRY(r.next_key(first, scratch, key));
        if (!more) break;
        std::string name(key);
        TRY_VOID(r.object_colon());
        auto value = TRY(Codec<V>::read(r));
        take(std::move(name), std::move(value));
    }
    r.end_object();
    r.leave();
    return {};
}

template <typename T>
struct Codec<std::vector<T>> {
    static Read<std::vector<T>> read(Reader& r) {
        std::vector<T> out;
        TRY_VOID(read_sequence<T>(r, [&out](T value) { out.push_back(std::move(value)); }));
        return out;
    }
    static void write(Writer& w, const std::vector<T>& values) {
        w.begin_array();
        for (const T& value : values) {
            w.element();
            Codec<T>::write(w, value);
        }
        w.end_array();
    }
};

// Maps keep ascending byte order of their keys; a repeated key keeps its last value.
template <typename V>
struct Codec<std::map<std::string, V>> {
    static Read<std::map<std::string, V>> read(Reader& r) {
        std::map<std::string, V> out;
        TRY_VOID(read_map_entries<V>(
            r, [&out](std::string key, V value) { out.insert_or_assign(std::move(key), std::move(value)); }));
        return out;
    }
    static void write(Writer& w, const std::map<std::string, V>& values) {
        w.begin_object();
        for (const auto& [key, value] : values) {
            w.key(key);
            Codec<V>::write(w, value);
        }
        w.end_object();
    }
};

// Enumerations: the wire string, or an object whose one key is the wire string and whose
// value is null.
template <IsEnum E>
std::string_view wire_name(E value) {
    return EnumTraits<E>::names[static_cast<size_t>(value)];
}

template <IsEnum E>
std::string unknown_variant(std::string_view name) {
    return fmt::format("unknown variant `{}`, expected {}", name, one_of(EnumTraits<E>::names));
}

template <IsEnum E>
std::optional<E> find_variant(std::string_view name) {
    const auto& names = EnumTraits<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

template <IsEnum E>
struct Codec<E> {
    static Read<E> read_name(Reader& r) {
        std::string scratch;
        auto name = TRY(r.parse_string(scratch));
        if (auto value = find_variant<E>(name)) return *value;
        return std::unexpected(r.error_here(unknown_variant<E>(name)));
    }
    static Read<E> read(Reader& r) {
        int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c == '"') return read_name(r);
        if (c != '{') return std::unexpected(r.error_peek("expected value"));
        TRY_VOID(r.enter());
        r.advance();
        c = r.peek_ws();
        if (c != '"')
            return std::unexpected(r.error_peek(c == '}' ? "expected value"
                                                : c < 0  ? "EOF while parsing an object"
                                                         : "key must be a string"));
        auto value = read_name(r);
        if (!value) return value;
        TRY_VOID(r.object_colon());
        c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c != 'n') return std::unexpected(r.invalid_type("unit"));
        r.advance();
        TRY_VOID(r.parse_ident("ull"));
        r.leave();
        c = r.peek_ws();
        if (c != '}') return std::unexpected(r.error_here(c < 0 ? "EOF while parsing an object" : "expected value"));
        r.end_object();
        return value;
    }
    static void write(Writer& w, E value) { w.string(wire_name(value)); }
};

// Records.
template <IsRecord R>
struct Codec<R> {
    using Traits = RecordTraits<R>;
    static constexpr size_t count = std::tuple_size_v<std::decay_t<decltype(Traits::fields)>>;

    template <size_t I>
    static constexpr const auto& field() {
        return std::get<I>(Traits::fields);
    }

    template <size_t I>
    static Read<void> read_field(Reader& r, R& out) {
        using C = typename std::remove_cvref_t<decltype(field<I>())>::codec;
        auto value = TRY(C::read(r));
        out.*(field<I>().member) = std::move(value);
        return {};
    }

    template <size_t... I>
    static constexpr auto make_readers(std::index_sequence<I...>) {
        return std::array<Read<void> (*)(Reader&, R&), count>{&read_field<I>...};
    }
    static constexpr auto readers = make_readers(std::make_index_sequence<count>{});

    template <size_t... I>
    static constexpr auto make_keys(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{field<I>().key...};
    }
    static constexpr auto keys = make_keys(std::make_index_sequence<count>{});

    template <size_t... I>
    static constexpr auto make_presences(std::index_sequence<I...>) {
        return std::array<Presence, count>{field<I>().presence...};
    }
    static constexpr auto presences = make_presences(std::make_index_sequence<count>{});

    static std::string expecting() { return fmt::format("struct {}", Traits::name); }
    // What the array form expects: "struct {}", or the record's own `form` word for it.
    static std::string length_text() {
        std::string_view form = "struct";
        if constexpr (requires { Traits::form; }) form = Traits::form;
        return fmt::format("{} {} with {} element{}", form, Traits::name, count, count == 1 ? "" : "s");
    }

    static Read<R> read(Reader& r) {
        const int c = r.peek_ws();
        if (c < 0) return std::unexpected(r.error_peek("EOF while parsing a value"));
        if (c == '{') return read_object(r);
        if (c == '[') return read_array(r);
        return std::unexpected(r.invalid_type(expecting()));
    }

    static Read<R> read_object(Reader& r) {
        TRY_VOID(r.enter());
        r.advance();
        R out{};
        std::bitset<count> seen;
        std::string scratch;
        std::string_view key;
        bool first = true;
        while (true) {
            auto more = TRY(r.next_key(first, scratch, key));
            if (!more) break;
            size_t index = 0;
            while (index < count && keys[index] != key) ++index;
            if (index == count) {
                if constexpr (Traits::reject_unknown)
                    return std::unexpected(
                        r.error_after(fmt::format("unknown field `{}`, expected {}", key, one_of(keys)), '}'));
                TRY_VOID(r.object_colon());
                TRY_VOID(r.skip_value());
                continue;
            }
            if (seen[index])
                return std::unexpected(r.error_after(fmt::format("duplicate field `{}`", keys[index]), '}'));
            seen.set(index);
            TRY_VOID(r.object_colon());
            TRY_VOID(readers[index](r, out));
        }
        r.end_object();
        r.leave();
        for (size_t i = 0; i < count; ++i)
            if (!seen[i] && presences[i] == Presence::required)
                return std::unexpected(r.error_here(fmt::format("missing field `{}`", keys[i])));
        return out;
    }

    static Read<R> read_array(Reader& r) {
        TRY_VOID(r.enter());
        r.advance();
        R out{};
        bool first = true;
        for (size_t i = 0; i < count; ++i) {
            auto more = TRY(r.next_element(first));
            if (more) {
                TRY_VOID(readers[i](r, out));
                continue;
            }
            if (presences[i] == Presence::required || presences[i] == Presence::optional)
                return std::unexpected(r.error_after(fmt::format("invalid length {}, expected {}", i, length_text()), ']'));
        }
        TRY_VOID(r.end_array());
        r.leave();
        return out;
    }

    template <size_t I>
    static void write_field(Writer& w, const R& value) {
        constexpr const auto& f = field<I>();
        const auto& member = value.*(f.member);
        using C = typename std::remove_cvref_t<decltype(f)>::codec;
        if constexpr (requires { member.has_value(); }) {
            if (f.omit == Omit::when_none && !member.has_value()) return;
        }
        if constexpr (requires { member.empty(); }) {
            if (f.omit == Omit::when_empty && member.empty()) return;
        }
        w.key(f.key);
        C::write(w, member);
    }

    template <size_t... I>
    static void write_fields(Writer& w, const R& value, std::index_sequence<I...>) {
        (write_field<I>(w, value), ...);
    }

    static void write(Writer& w, const R& value) {
        w.begin_object();
        write_fields(w, value, std::make_index_sequence<count>{});
        w.end_object();
    }
};

template <typename T>
base::Result<T> read_document(std::string_view input, bool check_utf8) {
    Reader reader(input, check_utf8);
    auto value = Codec<T>::read(reader);
    if (!value) return base::fail(error_text(input, value.error()));
    if (reader.peek_ws() >= 0) return base::fail(error_text(input, reader.error_peek("trailing characters")));
    return std::move(*value);
}

}  // namespace protocol::json

namespace protocol {

using json::AnyValue;
using json::Nothing;

// One whole document from bytes (every string must be UTF-8) or from text.
template <typename T>
base::Result<T> from_json(std::string_view bytes) {
    return json::read_document<T>(bytes, true);
}
template <typename T>
base::Result<T> from_json_text(std::string_view text) {
    return json::read_document<T>(text, false);
}

// Appends the compact JSON of `value` to `out`.
template <typename T>
void serialize(std::string& out, const T& value) {
    json::Writer writer(out);
    json::Codec<T>::write(writer, value);
}

template <typename T>
std::string to_json(const T& value) {
    std::string out;
    serialize(out, value);
    return out;
}

// The indented form: two spaces per level.
template <typename T>
std::string to_indented_json(const T& value) {
    std::string out;
    json::Writer writer(out, true);
    json::Codec<T>::write(writer, value);
    return out;
}

}  // namespace protocol
