/*
 * Turns key presses into edits of one CommandTarget, whose text and cursors are changed in place.
 * line_command matches the key and exact modifiers and calls one command. Moving, copying and
 * deleting lines treat the lines of all cursors as a single block, while Tab, Enter, indentation
 * and comments go through the edit batches of code_edit.h, which also reposition the cursors. The
 * commands expect at least one cursor, the primary at the front, and set `changed` only for edits
 * of the text, not for cursor moves.
 */
#include "editor/code_edit_commands.h"

#include <algorithm>

#include "ui/gui/char_index.h"

namespace editor::code_edit {
namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// From the smallest line start to the largest line end over the lines of every cursor.
LineSpan block_of(std::string_view text, const Cursors& cursors) {
    LineSpan block{text.size(), 0};
    for (const Cursor& c : cursors) {
        const LineSpan span = line_span(text, c.anchor, c.head);
        block.start = std::min(block.start, span.start);
        block.end = std::max(block.end, span.end);
    }
    return block;
}

void shift_cursors(Cursors& cursors, std::ptrdiff_t by) {
    for (Cursor& c : cursors) {
        c.anchor = std::size_t(std::ptrdiff_t(c.anchor) + by);
        c.head = std::size_t(std::ptrdiff_t(c.head) + by);
    }
}

// Swaps the block with the neighbouring line in one replacement that puts the line feed between
// them, so a last line without one needs no special case. In "a\nb\nc" with the cursor on "b",
// moving up rewrites "a\nb" as "b\na" and shifts the cursors back by 2, the length of "a" plus its
// line feed. At the first or last line nothing happens.
void move_lines(CommandTarget& t, bool up) {
    const LineSpan block = block_of(t.text, t.cursors);
    const std::string lines = t.text.substr(block.start, block.end - block.start);
    if (up) {
        if (block.start == 0) return;
        const std::size_t p_start = line_start_of(t.text, block.start - 1);
        const std::string previous = t.text.substr(p_start, block.start - 1 - p_start);
        t.text.replace(p_start, block.end - p_start, lines + "\n" + previous);
        shift_cursors(t.cursors, -std::ptrdiff_t(previous.size() + 1));
    } else {
        if (block.end >= t.text.size()) return;
        const std::size_t n_end = line_end_of(t.text, block.end + 1);
        const std::string next = t.text.substr(block.end + 1, n_end - block.end - 1);
        t.text.replace(block.start, n_end - block.start, next + "\n" + lines);
        shift_cursors(t.cursors, std::ptrdiff_t(next.size() + 1));
    }
    t.changed = true;
}

void copy_lines(CommandTarget& t, bool up) {
    const LineSpan block = block_of(t.text, t.cursors);
    const std::string lines = t.text.substr(block.start, block.end - block.start);
    // The copy goes below the block for both directions, as the two are identical. Only the
    // cursors tell them apart: they stay on the upper one for up and move on to the lower one for
    // down.
    t.text.insert(block.end, "\n" + lines);
    if (!up) shift_cursors(t.cursors, std::ptrdiff_t(lines.size() + 1));
    t.changed = true;
}

void add_cursor(CommandTarget& t, bool up) {
    // Goes on from the outermost head in the direction of travel, so repeated presses add one line
    // after another. The new cursor is put in front and becomes the primary.
    std::size_t from = up ? t.text.size() : 0;
    for (const Cursor& c : t.cursors) from = up ? std::min(from, c.head) : std::max(from, c.head);
    if (const auto to = move_line_cursor(t.text, from, up)) t.cursors.insert(t.cursors.begin(), Cursor{*to, *to});
}

void toggle_comment(CommandTarget& t) {
    // The prefix must be set; line_command checks that before calling.
    const std::string_view prefix = *t.comment_prefix;
    const std::vector<std::size_t> lines = non_blank_line_starts(t.text, touched_line_starts(t.text, t.cursors));
    if (lines.empty()) return;
    auto indent_of = [&](std::size_t s) { return leading_indent(t.text, s, line_end_of(t.text, s)).size(); };
    // Comments are removed only when all non-blank lines have one. A single bare line makes every
    // line gain a prefix, including those already commented, so that the next toggle gives the
    // mixed state back.
    const bool all_commented = std::ranges::all_of(lines, [&](std::size_t s) {
        return std::string_view(t.text).substr(s + indent_of(s)).starts_with(prefix);
    });
    if (all_commented) {
        t.changed = apply_edits(t.text, uncomment_edits(t.text, lines, prefix), t.cursors);
        return;
    }
    // The prefixes line up at the smallest indentation: with lines indented by 4 and 8, both go in
    // at column 4.
    std::size_t column = SIZE_MAX;
    for (std::size_t s : lines) column = std::min(column, indent_of(s));
    t.changed = apply_edits(t.text, comment_edits(lines, prefix, column), t.cursors);
}

void tab(CommandTarget& t) {
    // Without a line feed, find gives npos, which isn't below any selection end. One selection
    // across lines is enough to indent the lines of all cursors instead of replacing the
    // selections.
    const bool multi_line = std::ranges::any_of(t.cursors, [&](const Cursor& c) {
        return t.text.find('\n', c.start()) < c.end();
    });
    if (multi_line) {
        t.changed = indent_lines(t.text, t.cursors);
        return;
    }
    const std::string_view unit = indent_unit(t.text);
    // Stays valid inside the callback, because replace_ranges asks for all replacements before it
    // assigns the new text.
    const std::string_view old = t.text;
    t.changed = replace_ranges(t.text, t.cursors, [&](const Cursor& c, std::size_t) {
        std::string fill = "\t";
        if (unit != "\t") {
            const std::size_t column = ui::gui::count_chars(old, line_start_of(old, c.start()), c.start());
            // Fills up to the next multiple of 4, counted in characters: column 5 gets 3 spaces,
            // column 4 gets 4.
            fill.assign(4 - column % 4, ' ');
        }
        return Replacement{c.start(), c.end(), fill, fill.size()};
    });
}

// Enter: the indentation of the text before the cursor is taken over, one unit deeper after an
// opening bracket, and a closing bracket right after the cursor goes onto a line of its own.
void enter(CommandTarget& t) {
    const std::string_view unit = indent_unit(t.text);
    const std::string_view old = t.text;
    t.changed = replace_ranges(t.text, t.cursors, [&](const Cursor& c, std::size_t) {
        const std::string_view text = old;
        const std::size_t ls = line_start_of(text, c.start());
        const std::size_t le = line_end_of(text, c.end());
        const std::string_view before = text.substr(ls, c.start() - ls);
        const std::string_view after = text.substr(c.end(), le - c.end());
        const std::string indent(leading_indent(text, ls, c.start()));
        // White space on both sides of the cursor is swallowed, so the old line keeps no trailing
        // blanks. On a line with only blanks before the cursor, nothing is kept of them and the
        // indentation reappears on the new line.
        std::size_t kept = before.size();
        while (kept > 0 && is_white(before[kept - 1])) --kept;
        std::size_t skipped = 0;
        while (skipped < after.size() && is_white(after[skipped])) ++skipped;
        const char opener = kept > 0 ? before[kept - 1] : '\0';
        const char closer = opener == '(' ? ')' : opener == '[' ? ']' : opener == '{' ? '}' : '\0';
        std::string inserted = "\n" + indent;
        if (closer) inserted += unit;
        // Taken before the closing bracket's line is added, so the caret stays on the middle line.
        // With a four-space unit, Enter between the brackets of "  f() {}" inserts a line feed and
        // 6 spaces, caret at 7, then a line feed and 2 spaces before the "}".
        const std::size_t caret = inserted.size();
        if (closer && skipped < after.size() && after[skipped] == closer) inserted += "\n" + indent;
        return Replacement{ls + kept, c.end() + skipped, inserted, caret};
    });
}

// The primary cursor's column is kept in bytes; where it falls inside a multi-byte character of
// the new line, the cursor goes back to that character's start, so it never moves past what the
// user saw at that column.
void delete_lines(CommandTarget& t) {
    const LineSpan block = block_of(t.text, t.cursors);
    const std::size_t head = t.cursors.front().head;
    const std::size_t column = head - line_start_of(t.text, head);
    // The line feed after the block goes with it; at the end of the text the one before it goes
    // instead, so no empty line is left behind. In "ab\ncd\nef", deleting "cd" from column 1
    // erases bytes 3 to 6 and puts the cursor at 4, inside "ef".
    std::size_t from = block.start, to = block.end;
    if (block.end < t.text.size())
        to = block.end + 1;
    else if (block.start > 0)
        from = block.start - 1;
    t.text.erase(from, to - from);
    t.changed = to > from;
    // Stands when the last lines were deleted and nothing follows: the cursor then goes to the end
    // of the text.
    std::size_t pos = t.text.size();
    if (block.start < t.text.size()) {
        pos = std::min(block.start + column, line_end_of(t.text, block.start));
        pos = ui::gui::floor_char_boundary(t.text, pos);
    }
    t.cursors = {Cursor{pos, pos}};
}

// The first press selects the word around an empty primary cursor; further presses add a cursor on
// the next occurrence of the selected text. Away from a word the first press does nothing.
void select_next(CommandTarget& t) {
    Cursor& primary = t.cursors.front();
    if (primary.empty()) {
        const std::size_t start = word_start_before(t.text, primary.head);
        const std::size_t end = word_end_after(t.text, primary.head);
        if (start != end) primary = {start, end};
        return;
    }
    const std::string needle = t.text.substr(primary.start(), primary.end() - primary.start());
    // The search begins behind the farthest selection and then wraps to the top, where a match
    // must end by this point. Occurrences that already have a cursor starting on them are passed
    // over.
    std::size_t from = 0;
    for (const Cursor& c : t.cursors) from = std::max(from, c.end());
    auto taken = [&](std::size_t start) {
        return std::ranges::any_of(t.cursors, [&](const Cursor& c) { return c.start() == start; });
    };
    auto first_free = [&](std::size_t begin, std::size_t limit) -> std::optional<std::size_t> {
        for (std::size_t at = t.text.find(needle, begin); at != std::string::npos && at + needle.size() <= limit;
             at = t.text.find(needle, at + 1))
            if (!taken(at)) return at;
        return std::nullopt;
    };
    std::optional<std::size_t> match = first_free(from, t.text.size());
    if (!match) match = first_free(0, from);
    if (match) t.cursors.insert(t.cursors.begin(), Cursor{*match, *match + needle.size()});
}

}  // namespace

bool modifiers_are(const ui::gui::Modifiers& m, bool command, bool alt, bool shift) {
    // Either command or ctrl satisfies `command`, and a set mac_cmd fails every combination.
    return (m.command || m.ctrl) == command && m.alt == alt && m.shift == shift && !m.mac_cmd;
}

// Returning true means the key was consumed, even if the command found nothing to do, as when
// moving up from the first line. A read-only text still takes added cursors, Escape and
// select_next.
bool line_command(CommandTarget& t, ImGuiKey key, const ui::gui::Modifiers& m) {
    const bool up = key == ImGuiKey_UpArrow;
    const bool vertical = up || key == ImGuiKey_DownArrow;
    const bool editable = !t.read_only;
    if (vertical && modifiers_are(m, false, true, false) && editable) return move_lines(t, up), true;
    if (vertical && modifiers_are(m, false, true, true) && editable) return copy_lines(t, up), true;
    if (vertical && modifiers_are(m, true, true, false)) return add_cursor(t, up), true;
    if (key == ImGuiKey_Escape) {
        // Escape works in steps: extra cursors go first, whatever the modifiers, and only a later
        // plain press closes the find state.
        if (t.cursors.size() >= 2) return t.cursors.resize(1), true;
        if (modifiers_are(m, false, false, false) && t.state.find) return t.state.find.reset(), true;
        return false;
    }
    // From here on only select_next leaves the text alone, so a read-only target lets no key but D
    // through.
    if (!editable && key != ImGuiKey_D) return false;
    if (key == ImGuiKey_Slash && modifiers_are(m, true, false, false) && t.comment_prefix)
        return toggle_comment(t), true;
    if (key == ImGuiKey_RightBracket && modifiers_are(m, true, false, false))
        return t.changed = indent_lines(t.text, t.cursors), true;
    if ((key == ImGuiKey_LeftBracket && modifiers_are(m, true, false, false)) ||
        (key == ImGuiKey_Tab && modifiers_are(m, false, false, true))) {
        const auto edits = outdent_edits(t.text, touched_line_starts(t.text, t.cursors), indent_unit(t.text));
        return t.changed = apply_edits(t.text, edits, t.cursors), true;
    }
    if (key == ImGuiKey_Tab && modifiers_are(m, false, false, false)) return tab(t), true;
    if ((key == ImGuiKey_Enter || key == ImGuiKey_KeypadEnter) &&
        (modifiers_are(m, false, false, false) || modifiers_are(m, false, false, true)))
        return enter(t), true;
    if (key == ImGuiKey_K && modifiers_are(m, true, false, true)) return delete_lines(t), true;
    if (key == ImGuiKey_D && modifiers_are(m, true, false, false)) return select_next(t), true;
    return false;
}

}  // namespace editor::code_edit
