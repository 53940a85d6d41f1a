#pragma once
// Markdown code fences: the fallback reading of a reply that holds no edit block.
#include <string>
#include <string_view>
#include <vector>

namespace scripting {

struct CodeFence {
    std::string lang;  // what follows the opening backticks, trimmed
    std::string code;  // the lines between the fence lines, each ending in a line feed
};

// A fence line begins, after leading whitespace, with three backticks. A fence still open
// at the end counts only when its code is not blank.
std::vector<CodeFence> code_fences(std::string_view text);

}  // namespace scripting
