#pragma once
// The one rule by which the script host's text tools cut a text into lines.
#include <string_view>
#include <vector>

namespace scripting {

// Cut at line feeds; a carriage return just before a line feed belongs to the break, a lone
// one stays in its line; a final line break starts no further line, so "" has no lines.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace scripting
