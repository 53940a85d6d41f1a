#pragma once
// Geometry over laid-out rows: where a character index sits, and the rectangles that cover a
// byte range. Rows are those of a Galley, in its coordinates.
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/rect.h"
#include "ui/gui/text_layout.h"

namespace ui::gui {

using sys::Rect;

struct RangeRects {
    std::size_t start = 0, end = 0;
    std::vector<Rect> rects;
};

// The character index at which each row starts: the glyphs of the rows before it, plus one for
// each line feed that ended one.
std::vector<std::size_t> row_char_starts(std::span<const Galley::Row> rows);
// The last row whose start index is not greater than `index`.
std::size_t row_of_char(std::span<const std::size_t> starts, std::size_t index);
// The x of a column in a row: its glyph's left edge, or the row's width past the last glyph.
float column_x(const Galley::Row& row, std::size_t column);
// A zero-width rectangle, one row high, at a character index.
Rect cursor_rect(std::span<const Galley::Row> rows, std::span<const std::size_t> starts, std::size_t index);
// The character index nearest a point (rows' coordinates).
std::size_t char_at(std::span<const Galley::Row> rows, std::span<const std::size_t> starts, float x, float y);

// The rectangles that cover the characters [first, last), rows outside the clip left out.
std::vector<Rect> char_range_rects(std::span<const Galley::Row> rows, std::span<const std::size_t> starts,
                                   std::size_t first, std::size_t last, const Rect& clip);

// The rectangles of byte ranges, in the given order; ranges past the text or off a character
// boundary are skipped, and rows wholly above or below the clip are left out. A row before the
// range's last one reaches 4 points past its width; every rectangle is at least 1 point wide.
std::vector<RangeRects> range_rects(std::span<const Galley::Row> rows, std::string_view text,
                                    std::span<const std::pair<std::size_t, std::size_t>> ranges, const Rect& clip);

}  // namespace ui::gui
