/*
 * Turns a file's text into a tidied copy or an error sentence, leaving the caller's text alone. A
 * script is formatted, then tidied, and then compared with the source in that order, so the layout
 * test also covers what tidy_lines changed.
 */
#include "editor/format_code.h"

#include <fmt/format.h>

#include "base/text.h"
#include "scripting/code_checker.h"

namespace editor::code_edit {

base::Result<std::string> format_code(std::string_view text, bool is_script) {
    if (!is_script) return tidy_lines(text);
    base::Result<std::string> formatted = rune::format_source(text);
    if (!formatted || formatted->empty()) {
        // The formatter says only that it failed; the checker says where.
        const std::vector<scripting::CheckIssue> issues = scripting::check_mod_code(text);
        if (!issues.empty() && issues.front().line > 0)
            return base::fail(fmt::format("Can't format until line {} compiles", issues.front().line));
        return base::fail("Can't format until the file compiles");
    }
    std::string candidate = tidy_lines(*formatted);
    if (!rune::layout_only(text, candidate)) return base::fail(std::string(rune::kFormatRefused));
    return candidate;
}

std::string tidy_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::string_view line : base::split(text, '\n')) {
        out.append(base::trim_unicode_end(line));
        out.push_back('\n');
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // The loop removes the line feeds of all trailing blank lines, so "a \n\n" gives "a\n" and
    // empty text gives "\n".
    out.push_back('\n');
    return out;
}

}  // namespace editor::code_edit
