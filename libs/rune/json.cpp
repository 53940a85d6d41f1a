/*
 * Turns script values into JSON and back with two separate recursions. Writing goes through
 * `write`, which handles plain values itself and checks a heap value for readability, cycles and
 * depth before `heap` walks its contents and calls `write` again on what it finds there. The
 * `open` stack holds the path from the root to the current value and serves both the cycle and the
 * depth check. Reading needs no cycle check, since a JSON tree cannot contain itself, so
 * `value_of` just carries its depth as an argument.
 */
#include "rune/json.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "rune/error.h"
#include "rune/memory.h"
#include "rune/objects.h"

namespace rune {
namespace {

// Deep enough for any real data, shallow enough for the native stack.
constexpr size_t kMaxDepth = 1000;

struct Writer {
    std::vector<const Heap*> open;  // containers being written, to refuse cycles
    Value* refused = nullptr;       // where to put a value of a kind JSON cannot hold

    // Used for kinds JSON has no form for. Failures over access, cycles or depth call base::fail
    // directly, so they leave `refused` untouched.
    base::Result<Json> refuse(const Value& v, std::string message) {
        if (refused) *refused = v;
        return base::fail(std::move(message));
    }

    base::Result<Json> write(const Value& v) {
        switch (v.tag()) {
            case Tag::Empty: return refuse(v, "cannot serialize empty values");
            case Tag::Unit: return Json(nullptr);
            case Tag::Bool: return Json(v.as_bool());
            case Tag::Char: {
                std::string s;
                base::append_utf8(s, v.as_char());
                return Json(std::move(s));
            }
            case Tag::I64: return Json(v.as_i64());
            case Tag::U64: return Json(v.as_u64());
            case Tag::F64: return std::isfinite(v.as_f64()) ? Json(v.as_f64()) : Json(nullptr);
            case Tag::Type: return refuse(v, "cannot serialize types");
            case Tag::Ordering: return refuse(v, "cannot serialize orderings");
            case Tag::Hash: return refuse(v, "cannot serialize type hashes");
            case Tag::Heap: break;
        }
        const Heap* h = v.heap();
        // Tested before `heap` looks at the contents, so a value that cannot be read now becomes
        // an error instead of being accessed.
        if (!h->readable()) return base::fail(err::cannot_read(h->snapshot()).text());
        for (const Heap* o : open)
            if (o == h) return base::fail("cannot serialize a value that contains itself");
        // Strings, Bytes and Some count as levels here too, since each heap value is pushed, not
        // just the Vecs and Objects.
        if (open.size() >= kMaxDepth) return base::fail(fmt::format("cannot serialize values nested deeper than {} levels", kMaxDepth));
        open.push_back(h);
        auto r = heap(v);
        // The result is kept in `r` so that this pop also runs after a failure. Because finished
        // values leave the stack, a Vec holding the same inner Vec twice is written twice and not
        // taken for a cycle.
        open.pop_back();
        return r;
    }

    base::Result<Json> array(std::span<const Value> items) {
        Json out = Json::array();
        for (const Value& item : items) {
            Json j = TRY(write(item));
            out.push_back(std::move(j));
        }
        return out;
    }

    base::Result<Json> heap(const Value& v) {
        switch (v.heap()->kind) {
            case Kind::String: return Json(v.as<StringObj>()->s);
            case Kind::Bytes: {
                Json out = Json::array();
                // Plain char may be signed; without the cast the byte 0xFF could come out as -1
                // instead of 255.
                for (char c : v.as<BytesObj>()->bytes) out.push_back(static_cast<unsigned char>(c));
                return out;
            }
            case Kind::Vec: return array(v.as<VecObj>()->items);
            case Kind::Tuple: return array(v.as<TupleObj>()->items);
            case Kind::Object: {
                Json out = Json::object();
                out.get_ref<Json::object_t&>().reserve(v.as<ObjectObj>()->map.size());
                // An Object's keys are unique already.
                for (const ObjectField& e : v.as<ObjectObj>()->map.entries()) {
                    Json j = TRY(write(e.value()));
                    append_member(out, e.key(), std::move(j));
                }
                return out;
            }
            case Kind::Option: {
                auto* o = v.as<VariantObj>();
                // Some adds no wrapper of its own, so Some(None) and None both become null.
                return o->ok ? write(o->value) : Json(nullptr);
            }
            // A struct is refused whatever its shape; the shape just selects the message.
            case Kind::Struct:
                switch (v.as<StructObj>()->record->shape) {
                    case TypeRecord::Shape::Unit: return refuse(v, fmt::format("cannot serialize empty struct {}", v.type_name()));
                    case TypeRecord::Shape::Tuple: return refuse(v, fmt::format("cannot serialize tuple struct {}", v.type_name()));
                    case TypeRecord::Shape::Named: return refuse(v, fmt::format("cannot serialize struct {}", v.type_name()));
                }
                break;
            default: break;
        }
        return refuse(v, "cannot serialize external references");
    }
};

}  // namespace

base::Result<Json> to_json(const Value& value, Value* refused) { return Writer{{}, refused}.write(value); }

namespace {

// The outermost container has depth 0, so 1000 nested arrays are accepted and the 1001st fails.
// Scalars and strings are not structured and pass at any depth.
base::Result<Value> value_of(const Json& json, size_t depth) {
    if (json.is_structured() && depth >= kMaxDepth)
        return base::fail(fmt::format("cannot read JSON nested deeper than {} levels", kMaxDepth));
    switch (json.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded: return Value();
        case Json::value_t::boolean: return Value::boolean(json.get<bool>());
        case Json::value_t::number_integer: return Value::i64(json.get<int64_t>());
        case Json::value_t::number_unsigned: {
            auto u = json.get<uint64_t>();
            // 9223372036854775807 still becomes an i64, while 9223372036854775808 no longer fits
            // and stays a u64.
            return u <= static_cast<uint64_t>(INT64_MAX) ? Value::i64(static_cast<int64_t>(u)) : Value::u64(u);
        }
        case Json::value_t::number_float: return Value::f64(json.get<double>());
        case Json::value_t::string: return make_string(json.get<std::string>());
        case Json::value_t::binary: {
            std::vector<Value> items;
            for (uint8_t b : json.get_binary()) items.push_back(Value::i64(b));
            return make_vec(std::move(items));
        }
        case Json::value_t::array: {
            std::vector<Value> items;
            items.reserve(json.size());
            for (const Json& j : json) items.push_back(TRY(value_of(j, depth + 1)));
            return make_vec(std::move(items));
        }
        case Json::value_t::object: {
            Value out = Value::adopt(new ObjectObj());
            auto& map = out.as<ObjectObj>()->map;
            map.reserve(json.size());
            for (const auto& [key, value] : json.items()) map.insert(key, TRY(value_of(value, depth + 1)));
            // Measured once filled, as a Vec is: the members count against the memory limit.
            if (memory::limited()) out.heap()->measure();
            return out;
        }
    }
    return Value();
}

}  // namespace

base::Result<Value> from_json(const Json& json) { return value_of(json, 0); }

}  // namespace rune
