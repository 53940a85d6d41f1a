/*
 * Finds function headers line by line and counts their parameters as the non-blank pieces between
 * commas, without parsing the script. Text that is not UTF-8 gives an empty map, since trimming
 * decodes it.
 */
#include "mod_runtime/function_arities.h"

#include "base/text.h"

namespace mod_runtime {
namespace {

std::string_view trim_start(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        if (!base::is_unicode_space(base::decode_utf8(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

unsigned count_parameters(std::string_view list) {
    unsigned count = 0;
    // A trailing comma adds no parameter: `a, b,` splits into three pieces and the blank last one
    // is skipped, giving 2.
    for (std::string_view piece : base::split(list, ','))
        if (!base::trim_unicode(piece).empty()) ++count;
    return count;
}

}  // namespace

FunctionArities function_arities(std::string_view text) {
    FunctionArities arities;
    if (!base::is_valid_utf8(text)) return arities;
    for (size_t line_start = 0; line_start < text.size();) {
        const size_t line_end = std::min(text.find('\n', line_start), text.size());
        std::string_view line = trim_start(text.substr(line_start, line_end - line_start));
        // Moved on before the `continue`s below, so that a line without a function cannot stall
        // the loop.
        line_start = line_end + 1;
        if (line.starts_with("pub ")) line = trim_start(line.substr(4));
        if (!line.starts_with("fn ")) continue;
        // Still a view into `text`, which lets the pointer difference below give an offset in the
        // whole text.
        const std::string_view rest = line.substr(3);
        const size_t paren = rest.find('(');
        if (paren == std::string_view::npos) continue;
        // The list may run over the following lines, up to the first ')' of the text.
        const size_t list_start = static_cast<size_t>(rest.data() + paren + 1 - text.data());
        const size_t list_end = std::min(text.find(')', list_start), text.size());
        arities.insert_or_assign(std::string(base::trim_unicode(rest.substr(0, paren))),
                                 count_parameters(text.substr(list_start, list_end - list_start)));
    }
    return arities;
}

}  // namespace mod_runtime
