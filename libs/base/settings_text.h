#pragma once
// The small settings files: UTF-8 text with one "key = value" line per setting. A line is
// split at its first "=", both sides trimmed; a line without "=" is ignored.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// Lines are cut at "\n" (a "\r" before it belongs to the break). Keys keep their file order,
// so a later line for the same key can override an earlier one.
std::vector<std::pair<std::string_view, std::string_view>> parse_settings(std::string_view text);

// Flags are written "1" or "0", and only exactly "1" reads as true.
inline bool settings_flag(std::string_view value) { return value == "1"; }
inline const char* settings_flag_text(bool flag) { return flag ? "1" : "0"; }

}  // namespace base
