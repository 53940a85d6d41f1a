#pragma once
// Rich text for the GUI: a layout job of sections, each with its own face, size, line height,
// colour, background and underline, laid out into rows within a wrap width (with a row limit
// and an overflow character), then painted or shown as a label. Markdown, tiles, the flex
// layout's text measuring and the code highlighter share this one implementation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/style.h"

struct ImDrawList;

namespace ui::gui {

enum class TextFace : std::uint8_t { Proportional, Monospace, Italic };

struct TextFormat {
    TextFace face = TextFace::Proportional;
    float size = 14;         // points
    float line_height = 0;   // points; 0 gives the size
    Color32 color{255, 255, 255, 255};
    Color32 background{};    // transparent: none
    float background_expand = 0;  // how far the background reaches past the glyphs
    std::optional<Stroke> underline;
    // Drawn from glyphs rasterised at its own size once they are built (sized_fonts.h), as a
    // mod screen's text of any size a stylesheet gives; else from the nearest size the GUI's
    // main atlas holds, as the GUI's own few sizes are.
    bool own_size_glyphs = false;
};

struct TextSection {
    std::size_t begin = 0, end = 0;  // bytes of the job's text
    TextFormat format;
};

struct LayoutJob {
    std::string text;
    std::vector<TextSection> sections;
    float wrap_width = std::numeric_limits<float>::infinity();
    std::size_t max_rows = 0;             // 0: no limit
    std::string overflow_character = "\u2026";

    void append(std::string_view piece, const TextFormat& format);
};

// The job laid out: pieces of sections placed in rows, relative to the top-left corner.
struct Galley {
    struct Piece {
        std::size_t section = 0;
        std::size_t begin = 0, end = 0;  // bytes of the job's text, or of `overflow` when `is_overflow`
        float x = 0, y = 0, width = 0;
        std::size_t row = 0;
        bool is_overflow = false;
    };
    struct Row {
        float x = 0, top = 0, height = 0, width = 0;
        std::size_t begin = 0, end = 0;  // bytes of the job's text, the line feed left out
        std::vector<float> glyph_x;      // each character's left edge, from the row's x
        bool ends_with_newline = false;
    };
    std::vector<Piece> pieces;
    std::vector<Row> rows;
    float width = 0, height = 0;
    bool elided = false;  // rows were cut at the row limit
};

// Lays the job out with the running frame's fonts (within `wrap_width` when given, else the job's).
Galley layout(const LayoutJob& job);
Galley layout(const LayoutJob& job, float wrap_width);
void paint(ImDrawList& list, float x, float y, const LayoutJob& job, const Galley& galley);
// Paints only the pieces of rows [first_row, end_row): long texts draw what is visible.
void paint_rows(ImDrawList& list, float x, float y, const LayoutJob& job, const Galley& galley,
                std::size_t first_row, std::size_t end_row);
// A non-interactive label of the job in the current layout; returns its size.
std::pair<float, float> job_label(const LayoutJob& job);

}  // namespace ui::gui
