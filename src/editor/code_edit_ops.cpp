// The plain text operations of the code editor (see code_edit.h).
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "base/unicode.h"
#include "editor/code_edit.h"
#include "ui/gui/char_index.h"

namespace editor::code_edit {
namespace {

using ui::gui::is_char_boundary;
using ui::gui::next_char_boundary;
using ui::gui::previous_char_boundary;

// Bounds the cost of indent_unit, which is worked out anew for each Tab, Enter, indent and
// outdent.
constexpr std::size_t kIndentScanLines = 2000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first line feed at or after `from`, or the text's end.
std::size_t find_line_feed(std::string_view text, std::size_t from) {
    // Lets callers continue from one past a line feed, even where that is the end of the text or
    // beyond it.
    if (from >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : text.size();
}

char32_t char_at(std::string_view text, std::size_t pos) {
    std::size_t p = pos;
    return base::decode_utf8(text, p);
}

bool is_word_char(char32_t c) { return c == U'_' || base::is_alphabetic(c) || base::is_numeric(c); }

}  // namespace

// Looks only at bytes before `pos`, so a position on a line feed belongs to the line it ends, and
// the one after it starts the next line. Positions past the end count as the end.
std::size_t line_start_of(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    const std::size_t lf = text.substr(0, pos).rfind('\n');
    return lf == std::string_view::npos ? 0 : lf + 1;
}

std::size_t line_end_of(std::string_view text, std::size_t pos) { return find_line_feed(text, pos); }

// unit -> "\t" when tab-led lines outnumber two-space-led ones among the first 2000 lines
std::string_view indent_unit(std::string_view text) {
    std::size_t tabs = 0, spaces = 0, lines = 0, pos = 0;
    while (pos < text.size() && lines < kIndentScanLines) {
        const std::size_t end = find_line_feed(text, pos);
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '\t') ++tabs;
        // A line with a single leading space counts for neither side.
        if (line.size() >= 2 && line[0] == ' ' && line[1] == ' ') ++spaces;
        ++lines;
        pos = end + 1;
    }
    // A tie, as in an empty text, gives four spaces. The view points to a literal, so it outlives
    // changes to the text.
    return tabs > spaces ? std::string_view("\t") : std::string_view("    ");
}

// span -> [start of start's line, end of end's line], a selection ending at a line start not taking that line
LineSpan line_span(std::string_view text, std::size_t anchor, std::size_t head) {
    const Cursor c{anchor, head};
    const std::size_t start = line_start_of(text, c.start());
    std::size_t search = c.end();
    // In "ab\ncd" a selection from 0 to 3 ends at the start of "cd"; the search steps back to 2,
    // and the span is 0 to 2, just "ab". An empty cursor at 3 keeps its own line.
    if (!c.empty() && search > 0 && search <= text.size() && text[search - 1] == '\n') search -= 1;
    search = std::max(search, start);
    return {start, find_line_feed(text, search)};
}

// Expects `span_start` to be a line start and lists it even for an empty span. The line feed at
// `span_end` is left out, since the line after it is no longer part of the span.
std::vector<std::size_t> line_starts(std::string_view text, std::size_t span_start, std::size_t span_end) {
    std::vector<std::size_t> starts{span_start};
    for (std::size_t lf = find_line_feed(text, span_start); lf < span_end && lf < text.size();
         lf = find_line_feed(text, lf + 1))
        starts.push_back(lf + 1);
    return starts;
}

std::vector<std::size_t> touched_line_starts(std::string_view text, std::span<const Cursor> cursors) {
    std::vector<std::size_t> all;
    for (const Cursor& c : cursors) {
        const LineSpan span = line_span(text, c.anchor, c.head);
        const std::vector<std::size_t> starts = line_starts(text, span.start, span.end);
        all.insert(all.end(), starts.begin(), starts.end());
    }
    // Several cursors can touch the same line; without removing duplicates it would be indented or
    // commented once per cursor.
    std::ranges::sort(all);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

std::optional<std::size_t> move_line_cursor(std::string_view text, std::size_t position, bool up) {
    position = std::min(position, text.size());
    const std::size_t own_start = line_start_of(text, position);
    // The column is counted in characters, so lines with multi-byte characters still match up. A
    // shorter target line stops the cursor at its end, and as no column is remembered, a further
    // move starts from that shorter one.
    const std::size_t column = ui::gui::count_chars(text, own_start, position);
    std::size_t target;
    if (up) {
        if (own_start == 0) return std::nullopt;
        target = line_start_of(text, own_start - 1);
    } else {
        const std::size_t lf = find_line_feed(text, position);
        if (lf >= text.size()) return std::nullopt;
        target = lf + 1;
    }
    const std::size_t target_end = find_line_feed(text, target);
    std::size_t pos = target;
    for (std::size_t i = 0; i < column && pos < target_end; ++i) pos = next_char_boundary(text, pos);
    return std::min(pos, target_end);
}

// The sort is stable, so cursors with the same start keep their list order. The index lets results
// be written back to the original places, which keeps the primary cursor first.
std::vector<SortedCursor> sorted_cursors(std::span<const Cursor> cursors) {
    std::vector<SortedCursor> sorted;
    sorted.reserve(cursors.size());
    for (std::size_t i = 0; i < cursors.size(); ++i) sorted.push_back({cursors[i], i});
    std::ranges::stable_sort(sorted, {}, [](const SortedCursor& s) { return s.cursor.start(); });
    return sorted;
}

// edits -> sorted by start; each position shifted by the edits before it, moved to the start of one it falls inside
bool apply_edits(std::string& text, std::vector<Edit> edits, Cursors& cursors) {
    if (edits.empty()) return false;
    std::ranges::stable_sort(edits, {}, &Edit::start);
    auto shifted = [&](std::size_t pos) {
        std::ptrdiff_t shift = 0;
        for (const Edit& e : edits) {
            // An insertion exactly at a position counts as before it: 4 spaces put in at 0 take a
            // cursor from 0 to 4, so it stays with its character.
            if (e.start + e.length <= pos) {
                shift += std::ptrdiff_t(e.text.size()) - std::ptrdiff_t(e.length);
                continue;
            }
            // A position inside a removed range falls back to that range's start: with bytes 0 to
            // 4 removed, a cursor at 2 ends at 0. Later edits start no earlier, so the loop can
            // stop.
            if (pos > e.start) pos = e.start;
            break;
        }
        return std::size_t(std::ptrdiff_t(pos) + shift);
    };
    for (Cursor& c : cursors) {
        c.anchor = shifted(c.anchor);
        c.head = shifted(c.head);
    }
    // Applied from the last to the first, so the offsets of the edits still to come remain right.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) text.replace(it->start, it->length, it->text);
    return true;
}

bool replace_ranges(std::string& text, Cursors& cursors,
                    const std::function<Replacement(const Cursor& cursor, std::size_t order)>& replacement) {
    const std::vector<SortedCursor> sorted = sorted_cursors(cursors);
    std::vector<Replacement> replacements;
    replacements.reserve(sorted.size());
    std::size_t inserted = 0;
    // All replacements are asked for before anything is rebuilt, so the callback may read the old
    // text and keep views into it.
    for (std::size_t order = 0; order < sorted.size(); ++order) {
        replacements.push_back(replacement(sorted[order].cursor, order));
        inserted += replacements.back().text.size();
    }
    // Reserved once: a megabyte-sized text must not be moved again halfway through.
    std::string out;
    out.reserve(text.size() + inserted + 16);
    std::size_t copied = 0;
    bool changed = false;
    for (std::size_t order = 0; order < sorted.size(); ++order) {
        const Replacement& r = replacements[order];
        // Cuts an overlap off: after a range of 0 to 5, one of 3 to 8 removes only 5 to 8, though
        // its text is still inserted in full.
        const std::size_t from = std::max(r.from, copied);
        if (from > copied) out.append(text, copied, from - copied);
        if (r.to > from || !r.text.empty()) changed = true;
        const std::size_t at = out.size();
        out.append(r.text);
        // Offsets refer to the rebuilt text. If nothing changed that equals the old one, so the
        // carets fit even though `text` isn't replaced.
        cursors[sorted[order].index] = {at + r.caret, at + r.caret};
        copied = std::max(r.to, copied);
    }
    if (copied < text.size()) out.append(text, copied, std::string::npos);
    if (changed) text = std::move(out);
    return changed;
}

// typed -> each selection replaced; a lone closing bracket on a blank line takes back one indent step
bool type_text(std::string& text, Cursors& cursors, std::string_view typed) {
    // Only a single typed bracket counts; longer text that ends in one is inserted as it stands.
    const bool closing = typed == ")" || typed == "]" || typed == "}";
    return replace_ranges(text, cursors, [&](const Cursor& c, std::size_t) {
        std::size_t from = c.start();
        if (closing && c.empty()) {
            const std::size_t ls = line_start_of(text, from);
            const std::string_view before = std::string_view(text).substr(ls, from - ls);
            const bool all_space = !before.empty() && std::ranges::all_of(before, [](char ch) {
                return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v';
            });
            if (all_space && before[0] == '\t') {
                from -= 1;
            } else if (all_space && before[0] == ' ') {
                // Takes back at most 4 spaces: behind 6 spaces a "}" lands at column 2, behind 3
                // at column 0. A line that starts with a tab gives up one byte before the cursor
                // instead.
                const std::size_t run = std::min(before.find_first_not_of(' '), before.size());
                from -= std::min<std::size_t>(run, 4);
            }
        }
        return Replacement{from, c.end(), std::string(typed), typed.size()};
    });
}

// Empty lines get no indentation, which would only be trailing white space. If all touched lines
// are empty, there are no edits and the result is false.
bool indent_lines(std::string& text, Cursors& cursors) {
    const std::string unit(indent_unit(text));
    std::vector<Edit> edits;
    for (std::size_t start : touched_line_starts(text, cursors))
        if (start < text.size() && text[start] != '\n') edits.push_back({unit, start, 0});
    return apply_edits(text, std::move(edits), cursors);
}

std::vector<Edit> outdent_edits(std::string_view text, std::span<const std::size_t> starts, std::string_view unit) {
    std::vector<Edit> edits;
    // Even with a tab as the unit, up to 4 leading spaces go, so space-indented lines in a
    // tab-indented text can be outdented too. A leading tab is removed alone.
    const std::size_t most = std::max<std::size_t>(4, unit.size());
    for (std::size_t s : starts) {
        if (s < text.size() && text[s] == '\t') {
            edits.push_back({"", s, 1});
            continue;
        }
        std::size_t n = 0;
        while (s + n < text.size() && text[s + n] == ' ' && n < most) ++n;
        if (n > 0) edits.push_back({"", s, n});
    }
    return edits;
}

std::vector<std::size_t> non_blank_line_starts(std::string_view text, std::span<const std::size_t> starts) {
    std::vector<std::size_t> kept;
    for (std::size_t s : starts) {
        const std::string_view line = text.substr(s, find_line_feed(text, s) - s);
        if (!base::trim_unicode(line).empty()) kept.push_back(s);
    }
    return kept;
}

// `column` is a byte offset that has to lie within each line; toggle_comment passes the smallest
// indentation of the same lines.
std::vector<Edit> comment_edits(std::span<const std::size_t> starts, std::string_view prefix, std::size_t column) {
    std::vector<Edit> edits;
    const std::string inserted = std::string(prefix) + " ";
    for (std::size_t s : starts) edits.push_back({inserted, s + column, 0});
    return edits;
}

// Removes the prefix's length after the indentation without comparing the bytes, so callers must
// have checked that each line has it, as toggle_comment does. One following space goes too: "  //
// x" becomes "  x", and "//x" becomes "x".
std::vector<Edit> uncomment_edits(std::string_view text, std::span<const std::size_t> starts, std::string_view prefix) {
    std::vector<Edit> edits;
    for (std::size_t s : starts) {
        std::size_t at = s;
        while (at < text.size() && is_blank(text[at])) ++at;
        std::size_t length = prefix.size();
        if (at + length < text.size() && text[at + length] == ' ') ++length;
        edits.push_back({"", at, length});
    }
    return edits;
}

std::string_view leading_indent(std::string_view text, std::size_t line_start, std::size_t position) {
    // `position` also ends the run, so a cursor within the indentation gets only the part to its
    // left.
    std::size_t end = line_start;
    while (end < position && end < text.size() && is_blank(text[end])) ++end;
    return text.substr(line_start, end - line_start);
}

// Steps back over whole characters while they are letters, digits or underscores. With no such
// character before `position`, it returns `position` itself, which select_next relies on to tell
// that there is no word.
std::size_t word_start_before(std::string_view text, std::size_t position) {
    while (position > 0) {
        const std::size_t before = previous_char_boundary(text, position);
        if (!is_word_char(char_at(text, before))) break;
        position = before;
    }
    return position;
}

std::size_t word_end_after(std::string_view text, std::size_t position) {
    while (position < text.size() && is_word_char(char_at(text, position))) position = next_char_boundary(text, position);
    return position;
}

// One view per cursor in list order, empty for an empty cursor. The views point into `text` and
// must not be used after it changes.
std::vector<std::string_view> selected_texts(std::string_view text, std::span<const Cursor> cursors) {
    std::vector<std::string_view> out;
    out.reserve(cursors.size());
    for (const Cursor& c : cursors) out.push_back(text.substr(c.start(), c.end() - c.start()));
    return out;
}

// Drops cursors that no longer fit the text, past its end or inside a multi-byte character. The
// order of the rest stays, so the next one becomes the primary if the first goes, and the list can
// end up empty.
void retain_valid_cursors(Cursors& cursors, std::string_view text) {
    std::erase_if(cursors, [&](const Cursor& c) {
        return c.anchor > text.size() || c.head > text.size() || !is_char_boundary(text, c.anchor) ||
               !is_char_boundary(text, c.head);
    });
}

}  // namespace editor::code_edit
