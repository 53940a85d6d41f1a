/*
 * Reads JSON text into a JsonValue tree, writes such a tree back as JSON and estimates the memory
 * it takes. All three walk the nesting by recursion. While reading, one counter is passed by
 * reference through every level, so the value limit covers the whole answer, and the reader's
 * enter and leave calls bracket each container to track depth. The first error ends the read and
 * is passed up in place of a value.
 */
#include "room_client/json_value.h"

#include <fmt/format.h>

#include "base/result.h"
#include "room_client/settings.h"

namespace room_client {

namespace json = protocol::json;

namespace {

// `left`: how many more values the answer may hold.
json::Read<JsonValue> read_counted(json::Reader& r, size_t& left) {
    const int c = r.peek_ws();
    // The end of input passes this check even with nothing left, so that it gets its own message
    // below. Containers count as well as their contents, but keys do not: [1,[2]] uses up four
    // values.
    if (c >= 0 && left == 0)
        return std::unexpected(r.error_peek(fmt::format("more than {} values in one answer", max_answer_values)));
    --left;
    switch (c) {
        case -1: return std::unexpected(r.error_peek("EOF while parsing a value"));
        case 'n':
            r.advance();
            TRY_VOID(r.parse_ident("ull"));
            return JsonValue();
        case 't':
        case 'f':
            r.advance();
            TRY_VOID(r.parse_ident(c == 't' ? "rue" : "alse"));
            return JsonValue(c == 't');
        case '"': {
            std::string scratch;
            const std::string_view text = TRY(r.parse_string(scratch));
            // The text is a view either of scratch or of memory elsewhere. When it is scratch,
            // moving the string out saves a copy.
            if (text.data() == scratch.data()) return JsonValue(std::move(scratch));
            return JsonValue(std::string(text));
        }
        case '[': {
            TRY_VOID(r.enter());
            r.advance();
            JsonArray items;
            bool first = true;
            while (TRY(r.next_element(first))) items.push_back(TRY(read_counted(r, left)));
            TRY_VOID(r.end_array());
            r.leave();
            return JsonValue(std::move(items));
        }
        case '{': {
            TRY_VOID(r.enter());
            r.advance();
            JsonObject members;
            std::string scratch;
            std::string_view key;
            bool first = true;
            while (TRY(r.next_key(first, scratch, key))) {
                // The map needs a key it owns, and the view may refer to scratch, which the next
                // round uses again.
                std::string name(key);
                TRY_VOID(r.object_colon());
                JsonValue member = TRY(read_counted(r, left));
                // A repeated key still costs its share of the limit: {"a":1,"a":2} uses three
                // values and keeps one member, 2.
                members.insert_or_assign(std::move(name), std::move(member));
            }
            r.end_object();
            r.leave();
            return JsonValue(std::move(members));
        }
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                const json::Number number = TRY(r.parse_number());
                switch (number.kind) {
                    case json::Number::Kind::unsigned_integer: return JsonValue(number.u);
                    case json::Number::Kind::signed_integer: return JsonValue(number.i);
                    case json::Number::Kind::floating: return JsonValue(number.f);
                }
            }
            return std::unexpected(r.error_peek("expected value"));
    }
}

}  // namespace

json::Read<JsonValue> read_json_value(json::Reader& r) {
    size_t left = max_answer_values;
    return read_counted(r, left);
}

void write_json_value(json::Writer& w, const JsonValue& value) {
    struct Visit {
        json::Writer& w;
        void operator()(std::nullptr_t) const { w.null(); }
        void operator()(bool flag) const { w.boolean(flag); }
        void operator()(uint64_t number) const { w.integer(number); }
        void operator()(int64_t number) const { w.integer(number); }
        void operator()(double number) const { w.floating(number); }
        void operator()(const std::string& text) const { w.string(text); }
        void operator()(const JsonArray& items) const {
            w.begin_array();
            for (const JsonValue& item : items) {
                w.element();
                write_json_value(w, item);
            }
            w.end_array();
        }
        void operator()(const JsonObject& members) const {
            w.begin_object();
            for (const auto& [key, member] : members) {
                w.key(key);
                write_json_value(w, member);
            }
            w.end_object();
        }
    };
    std::visit(Visit{w}, value.value);
}

size_t held_bytes(const JsonValue& value) {
    // A map's node holds its key and value beside three links and a colour.
    constexpr size_t node_bytes = 4 * sizeof(void*);
    size_t bytes = sizeof(JsonValue);
    if (const auto* text = std::get_if<std::string>(&value.value)) {
        // A capacity no larger than an empty string's means the text sits inside the string
        // object, which sizeof(JsonValue) already covers.
        if (text->capacity() > std::string().capacity()) bytes += text->capacity();
    } else if (const auto* items = std::get_if<JsonArray>(&value.value)) {
        // Items count themselves through held_bytes below, so only the unused slots are added
        // here: with room for 4 and 3 items, that is one more sizeof(JsonValue).
        bytes += (items->capacity() - items->size()) * sizeof(JsonValue);
        for (const JsonValue& item : *items) bytes += held_bytes(item);
    } else if (const auto* members = std::get_if<JsonObject>(&value.value)) {
        for (const auto& [key, member] : *members)
            bytes += node_bytes + sizeof(std::string) + key.size() + held_bytes(member);
    }
    return bytes;
}

}  // namespace room_client
