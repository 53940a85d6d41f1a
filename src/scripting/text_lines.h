#pragma once
// The one way the script host cuts a text into lines: at line feeds, a carriage return before a
// line feed belongs to the break, and a final line break starts no further line.
#include <string_view>
#include <vector>

namespace scripting {

std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace scripting
