/*
 * Scans text through string views, each function standing alone and keeping nothing between calls.
 * `prose_text` copies the lines outside fences and edit blocks; the other two cut a single line
 * down and give up at the first thing that does not fit.
 */
#include "scripting/reply_text.h"

#include "base/paths.h"
#include "base/text.h"
#include "rune/chars.h"
#include "scripting/text_lines.h"

namespace scripting {

std::string prose_text(std::string_view text, std::string_view placeholder) {
    std::string out;
    bool in_fence = false, in_block = false;
    // Blank lines at the end are ignored, so blocks with nothing but blank lines between them
    // share one placeholder. Every string ends with an empty placeholder, so that one adds
    // nothing.
    const auto mark = [&] {
        if (base::trim_unicode_end(out).ends_with(placeholder)) return;
        out += placeholder;
        out += '\n';
    };
    for (std::string_view line : text_lines(text)) {
        const std::string_view s = base::trim_unicode_start(line);
        // Taken before the flags change, so a closing fence or a fence within an edit block adds
        // no second placeholder.
        const bool inside = in_fence || in_block;
        if (s.starts_with("```")) {
            in_fence = !in_fence;
            if (!inside) mark();
        } else if (s.starts_with("<<<<<<<")) {
            in_block = true;
            if (!inside) mark();
        } else if (s.starts_with(">>>>>>>")) {
            in_block = false;
        } else if (!inside) {
            out += line;
            out += '\n';
        }
    }
    return std::string(base::trim_unicode(out));
}

std::optional<std::string> read_request_path(std::string_view line) {
    std::string_view rest = base::trim_unicode(line);
    if (!rest.starts_with("READ")) return std::nullopt;
    rest.remove_prefix(4);
    while (rest.starts_with(':')) rest.remove_prefix(1);
    rest = base::trim_unicode(rest);
    const size_t first = rest.find_first_not_of('`');
    if (first == std::string_view::npos) return std::nullopt;
    rest = rest.substr(first, rest.find_last_not_of('`') - first + 1);
    if (rest.find(' ') != std::string_view::npos) return std::nullopt;
    // The path is read on the reply's behalf, so it must stay inside the mods folder.
    if (!base::mods_relative_path(rest)) return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> declared_function_name(std::string_view line) {
    std::string_view rest = base::trim_unicode_start(line);
    if (rest.starts_with("pub ")) rest.remove_prefix(4);
    if (!rest.starts_with("fn ")) return std::nullopt;
    rest.remove_prefix(3);
    size_t end = 0;
    while (end < rest.size()) {
        size_t next = end;
        // Decoding moves `next` past the whole character, and `end` follows only once it is
        // accepted, so the cut cannot split one.
        const char32_t c = base::decode_utf8(rest, next);
        if (c != U'_' && !rune::is_alphanumeric(c)) break;
        end = next;
    }
    if (end == 0) return std::nullopt;
    return std::string(rest.substr(0, end));
}

}  // namespace scripting
