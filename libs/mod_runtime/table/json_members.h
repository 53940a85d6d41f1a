#pragma once
// Reading members of the JSON values that table objects, action data and protocol objects
// convert to.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "rune/json.h"

namespace mod_runtime::table {

// The member `key` of an object; nothing for a missing key or a value that is no object.
inline const rune::Json* json_member(const rune::Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// An integer that fits a signed 64-bit value; a float such as 1.0 is no integer.
inline std::optional<int64_t> json_int64(const rune::Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<int64_t>();
    return std::nullopt;
}

}  // namespace mod_runtime::table
