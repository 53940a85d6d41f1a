#pragma once
// Plain text operations of the multi-cursor code editor: lines and the lines a selection
// touches, neighbouring lines, text order, edit batches that keep every cursor in place,
// typing at every cursor, indentation and comments. Positions are byte offsets into UTF-8 text
// that lie on character boundaries; none of these keep state between calls.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/row_geometry.h"

namespace editor::code_edit {

struct Cursor {
    std::size_t anchor = 0, head = 0;
    std::size_t start() const { return anchor < head ? anchor : head; }
    std::size_t end() const { return anchor < head ? head : anchor; }
    bool empty() const { return anchor == head; }
    bool backwards() const { return head < anchor; }
    bool operator==(const Cursor&) const = default;
};
// The primary cursor first, then the extra cursors.
using Cursors = std::vector<Cursor>;

// Replaces `length` bytes from `start` by `text`; a length of 0 inserts.
struct Edit {
    std::string text;
    std::size_t start = 0;
    std::size_t length = 0;
};

struct SortedCursor {
    Cursor cursor;
    std::size_t index = 0;  // where in the list it came from
};

struct LineSpan {
    std::size_t start = 0, end = 0;
    bool operator==(const LineSpan&) const = default;
};

// One tab when more of the first 2000 lines open with a tab than with two spaces, else four spaces.
std::string_view indent_unit(std::string_view text);
LineSpan line_span(std::string_view text, std::size_t anchor, std::size_t head);
std::vector<std::size_t> line_starts(std::string_view text, std::size_t span_start, std::size_t span_end);
std::vector<std::size_t> touched_line_starts(std::string_view text, std::span<const Cursor> cursors);
// The same character column on the line above or below; none past the first or last line.
std::optional<std::size_t> move_line_cursor(std::string_view text, std::size_t position, bool up);
std::vector<SortedCursor> sorted_cursors(std::span<const Cursor> cursors);
bool apply_edits(std::string& text, std::vector<Edit> edits, Cursors& cursors);
bool type_text(std::string& text, Cursors& cursors, std::string_view typed);

// What replaces one cursor's range in a rebuild, and where its caret goes in the new text.
struct Replacement {
    std::size_t from = 0, to = 0;  // bytes of the old text
    std::string text;
    std::size_t caret = 0;  // bytes into `text`
};
// Visits the cursors in text order and rebuilds the text once, left to right; a range that
// starts before the part already copied loses its overlap. Each cursor ends empty at its
// caret. True when anything was inserted or removed.
bool replace_ranges(std::string& text, Cursors& cursors,
                    const std::function<Replacement(const Cursor& cursor, std::size_t order)>& replacement);
bool indent_lines(std::string& text, Cursors& cursors);
std::vector<Edit> outdent_edits(std::string_view text, std::span<const std::size_t> starts, std::string_view unit);
std::vector<std::size_t> non_blank_line_starts(std::string_view text, std::span<const std::size_t> starts);
std::vector<Edit> comment_edits(std::span<const std::size_t> starts, std::string_view prefix, std::size_t column);
std::vector<Edit> uncomment_edits(std::string_view text, std::span<const std::size_t> starts, std::string_view prefix);
std::string_view leading_indent(std::string_view text, std::size_t line_start, std::size_t position);
std::size_t word_start_before(std::string_view text, std::size_t position);
std::size_t word_end_after(std::string_view text, std::size_t position);
std::vector<std::string_view> selected_texts(std::string_view text, std::span<const Cursor> cursors);
void retain_valid_cursors(Cursors& cursors, std::string_view text);

// The start of the line holding `pos` and that line's end (its line feed or the text's end).
std::size_t line_start_of(std::string_view text, std::size_t pos);
std::size_t line_end_of(std::string_view text, std::size_t pos);

// The code view's find-match and extra-cursor rectangles; the text edit paints its own
// selection with the same geometry.
using ui::gui::range_rects;
using ui::gui::RangeRects;
using ui::gui::Rect;

}  // namespace editor::code_edit
