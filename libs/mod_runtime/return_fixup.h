#pragma once
// Puts parentheses around a returned `match`, closure or template string, so that the
// compiler reads the whole value as the returned expression. A byte scanner that knows just
// enough of the language's lexical structure (strings, raw and byte strings, character
// literals, templates, nested comments, bracket depth) to find where such a value ends.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mod_runtime {

enum class ScanMode {
    top,                  // the whole text; never stops early
    template_expression,  // inside "${ ... }"; stops just after the closing '}'
    return_expression,    // a returned value; stops at ',' ';' or an unopened closing bracket
};

struct Insertion {
    size_t position;
    char character;  // '(' or ')'
};

// Scans from `start` in `mode`, appending every insertion found; returns where the scan
// stopped (the text length when it reached the end).
size_t find_return_expressions(std::string_view text, size_t start, ScanMode mode, std::vector<Insertion>& insertions);

// The rewritten text, or nothing when no return needs wrapping.
std::optional<std::string> wrap_return_expressions(std::string_view text);

}  // namespace mod_runtime
