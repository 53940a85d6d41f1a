/*
 * Converts between character indices, points and rectangles over laid-out rows. row_char_starts
 * builds a table of each row's first index, which row_of_char searches by bisection, and the
 * caret, hit-test and selection functions take that table beside the rows it was built from.
 * range_rects starts from byte offsets instead: it checks each range, turns its ends into
 * character indices and passes them to char_range_rects.
 */
#include "ui/gui/row_geometry.h"

#include <algorithm>
#include <cmath>

#include "ui/gui/char_index.h"

namespace ui::gui {

std::vector<std::size_t> row_char_starts(std::span<const Galley::Row> rows) {
    std::vector<std::size_t> starts;
    starts.reserve(rows.size());
    std::size_t index = 0;
    for (const Galley::Row& row : rows) {
        starts.push_back(index);
        // The line feed has an index but no glyph. A row of 5 glyphs ended by one, then a row of
        // 3, start at 0 and 6; index 5 is the caret place at the end of the first.
        index += row.glyph_x.size() + (row.ends_with_newline ? 1 : 0);
    }
    return starts;
}

std::size_t row_of_char(std::span<const std::size_t> starts, std::size_t index) {
    if (starts.empty()) return 0;
    const auto after = std::upper_bound(starts.begin(), starts.end(), index);
    // The row before the first start greater than the index. With starts 0 and 6, index 5 gives
    // row 0, while 6 and anything above give row 1. At a soft wrap the shared index belongs to the
    // later row.
    return after == starts.begin() ? 0 : std::size_t(after - starts.begin() - 1);
}

float column_x(const Galley::Row& row, std::size_t column) {
    return column < row.glyph_x.size() ? row.glyph_x[column] : row.width;
}

Rect cursor_rect(std::span<const Galley::Row> rows, std::span<const std::size_t> starts, std::size_t index) {
    if (rows.empty()) return {};
    const std::size_t r = row_of_char(starts, index);
    const Galley::Row& row = rows[r];
    const float x = row.x + column_x(row, index - starts[r]);
    return {x, row.top, x, row.top + row.height};
}

std::size_t char_at(std::span<const Galley::Row> rows, std::span<const std::size_t> starts, float x, float y) {
    if (rows.empty()) return 0;
    // Needs rows in ascending order of top. A point above them all takes the first row, one below
    // them all the last.
    auto below = std::ranges::upper_bound(rows, y, {}, &Galley::Row::top);
    const std::size_t r = below == rows.begin() ? 0 : std::size_t(below - rows.begin() - 1);
    const Galley::Row& row = rows[r];
    const std::vector<float>& g = row.glyph_x;
    // The column whose left edge is nearest: past a glyph's middle the caret goes after it.
    std::size_t column = 0;
    while (column < g.size()) {
        // A glyph ends where the next begins, or at the row's width. With glyphs at 0 and 10 and a
        // width of 20, x = 4 gives column 0, 6 gives 1 and 16 gives 2.
        const float right = column + 1 < g.size() ? g[column + 1] : row.width;
        if (x - row.x < (g[column] + right) / 2) break;
        ++column;
    }
    return starts[r] + column;
}

std::vector<Rect> char_range_rects(std::span<const Galley::Row> rows, std::span<const std::size_t> starts,
                                   std::size_t first, std::size_t last, const Rect& clip) {
    std::vector<Rect> rects;
    if (rows.empty()) return rects;
    const std::size_t first_row = row_of_char(starts, first);
    const std::size_t last_row = row_of_char(starts, last);
    for (std::size_t r = first_row; r <= last_row; ++r) {
        const Galley::Row& row = rows[r];
        if (row.top + row.height < clip.min_y || row.top > clip.max_y) continue;
        // Only the first row starts inside the line and only the last ends there. With starts 0
        // and 6, characters 2 to 8 cover row 0 from column 2 on and row 1 up to column 2.
        const float left = row.x + (r == first_row ? column_x(row, first - starts[r]) : 0.0f);
        const float right = r == last_row ? row.x + column_x(row, last - starts[r]) : row.x + row.width + 4.0f;
        rects.push_back({left, row.top, std::max(right, left + 1.0f), row.top + row.height});
    }
    return rects;
}

std::vector<RangeRects> range_rects(std::span<const Galley::Row> rows, std::string_view text,
                                    std::span<const std::pair<std::size_t, std::size_t>> ranges, const Rect& clip) {
    std::vector<RangeRects> out;
    if (rows.empty()) return out;
    const std::vector<std::size_t> starts = row_char_starts(rows);
    // Character indices are counted on from the previous range's end while ranges ascend.
    std::size_t counted_byte = 0, counted_chars = 0;
    auto to_chars = [&](std::size_t byte) {
        // A range that begins before the last counted byte restarts the count at the text's
        // beginning, so unsorted ranges stay correct but cost more.
        if (byte < counted_byte) counted_byte = counted_chars = 0;
        counted_chars += count_chars(text, counted_byte, byte);
        counted_byte = byte;
        return counted_chars;
    };
    for (const auto& [start, end] : ranges) {
        if (end > text.size() || start > end || !is_char_boundary(text, start) || !is_char_boundary(text, end)) continue;
        const std::size_t first = to_chars(start);
        const std::size_t last = to_chars(end);
        RangeRects entry{start, end, char_range_rects(rows, starts, first, last, clip)};
        // A range with no row in the clip is dropped, but an empty range keeps its entry even
        // without rectangles.
        if (entry.rects.empty() && start != end) continue;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace ui::gui
