#pragma once
// Which names, identifiers and package paths are allowed. Everything is byte for byte:
// nothing is case-folded, trimmed or normalised, and every length counts bytes.
#include <string_view>

#include "base/result.h"

namespace protocol {

// A namespace: 1 to 32 of a-z, 0-9 and '-', not starting or ending with '-', no "--".
bool is_valid_name(std::string_view name);
bool is_reserved_name(std::string_view name);
// "@namespace/name" with a valid namespace and a name of 1 to 64 of a-z, 0-9, '_', '-'.
bool is_valid_experience_id(std::string_view id);
// A relative '/'-separated path of 1 to 240 printable ASCII bytes whose every segment is safe
// on Windows too (no empty, dot-led or dot/space-ended segment, no device-name stem).
bool is_safe_package_path(std::string_view path);
bool has_unsafe_path_segment(std::string_view path);
// 64 hex digits, of either case or of lower case only.
bool is_hex_digest(std::string_view text);
bool is_lower_hex_digest(std::string_view text);
// "@namespace/name" -> the module path "namespace/name" (a view into `name`).
base::Result<std::string_view> parse_dependency_name(std::string_view name);

}  // namespace protocol
