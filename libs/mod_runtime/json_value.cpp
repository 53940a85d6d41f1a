/*
 * Gives JSON values their integer access, comparison, member lookup and the wording used in type
 * errors. An integer may be held as signed or unsigned, and the code keeps the two apart except in
 * as_int64.
 */
#include "mod_runtime/json_value.h"

#include <fmt/format.h>

#include <limits>
#include <optional>

#include "protocol/json_reader.h"

namespace mod_runtime {

std::optional<int64_t> JsonValue::as_int64() const {
    if (const auto* i = as<int64_t>()) return *i;
    // Unsigned values are taken up to 9223372036854775807; a larger one does not fit and gives
    // nothing.
    if (const auto* u = as<uint64_t>(); u && *u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return static_cast<int64_t>(*u);
    return std::nullopt;
}

// Compares the held kind as well as the content: int64_t 1 and uint64_t 1 are unequal, and so are
// objects with the same members in another order.
bool JsonValue::operator==(const JsonValue& other) const { return value == other.value; }

const JsonValue* find_member(const JsonObject& object, std::string_view key) {
    // The returned pointer reaches into `object` and dangles once that vector reallocates or is
    // destroyed.
    for (const JsonMember& member : object)
        if (member.key == key) return &member.value;
    return nullptr;
}

std::string describe_found(const JsonValue& value) {
    using Number = protocol::json::Number;
    // std::visit picks the overload by the held kind, so 5 is described as signed or unsigned
    // depending on how it was stored.
    struct Describe {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return fmt::format("boolean `{}`", b); }
        std::string operator()(int64_t i) const {
            return protocol::json::found_text(Number{.kind = Number::Kind::signed_integer, .i = i});
        }
        std::string operator()(uint64_t u) const {
            return protocol::json::found_text(Number{.kind = Number::Kind::unsigned_integer, .u = u});
        }
        std::string operator()(double f) const {
            return protocol::json::found_text(Number{.kind = Number::Kind::floating, .f = f});
        }
        std::string operator()(const std::string& s) const { return protocol::json::found_text_string(s); }
        std::string operator()(const JsonArray&) const { return "sequence"; }
        std::string operator()(const JsonObject&) const { return "map"; }
    };
    return std::visit(Describe{}, value.value);
}

}  // namespace mod_runtime
