/*
 * Scans the text once with a depth counter and two string flags, without matching bracket kinds.
 */
#include "base/json_depth.h"

#include <algorithm>

namespace base {

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            // The byte after a backslash is skipped, so the quote in \" doesn't end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test keeps a stray closing bracket from wrapping the unsigned counter.
            --depth;
        }
    }
    return deepest;
}

}  // namespace base
