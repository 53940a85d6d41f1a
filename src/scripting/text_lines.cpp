/*
 * Cuts a text into views of its lines without copying, so the text must outlive the result.
 */
#include "scripting/text_lines.h"

namespace scripting {

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // For "a\n" this sets `start` to 2, the size, so the loop ends.
        start = end + 1;
    }
    return lines;
}

}  // namespace scripting
