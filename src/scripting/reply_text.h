#pragma once
// Reading an assistant's reply as text: the prose around its code, the files it asks to
// read, and the functions a source declares.
#include <optional>
#include <string>
#include <string_view>

namespace scripting {

// The text without its code fences and edit blocks; each run of taken-out blocks leaves one
// `placeholder` line (none for an empty placeholder). Trimmed at both ends.
std::string prose_text(std::string_view text, std::string_view placeholder);

// The path of a line "READ path" ("READ:" and backticks around the path allowed); nothing
// for other lines, for a path holding a space and for a path outside the mods folder.
std::optional<std::string> read_request_path(std::string_view line);

// The name of a line declaring "fn name" or "pub fn name"; nothing for other lines.
std::optional<std::string> declared_function_name(std::string_view line);

}  // namespace scripting
