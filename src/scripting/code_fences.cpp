/*
 * Reads the text line by line with at most one fence open: a fence line closes the open one or, if
 * none is, starts a new one.
 */
#include "scripting/code_fences.h"

#include <optional>

#include "base/text.h"
#include "scripting/text_lines.h"

namespace scripting {

std::vector<CodeFence> code_fences(std::string_view text) {
    std::vector<CodeFence> fences;
    std::optional<CodeFence> open;
    for (std::string_view line : text_lines(text)) {
        const std::string_view start = base::trim_unicode_start(line);
        if (start.starts_with("```")) {
            // Any fence line closes, even one with a language after the backticks; that text is
            // dropped.
            if (open) {
                fences.push_back(std::move(*open));
                open.reset();
            } else {
                open = CodeFence{std::string(base::trim_unicode(start.substr(3))), {}};
            }
        } else if (open) {
            open->code += line;
            open->code += '\n';
        }
    }
    if (open && !base::trim_unicode(open->code).empty()) fences.push_back(std::move(*open));
    return fences;
}

}  // namespace scripting
