#include "ui/gui/text_layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "ui/gui/fonts.h"

namespace ui::gui {
namespace {

FontFace face_of(TextFace face) {
    switch (face) {
        case TextFace::Monospace: return FontFace::Monospace;
        case TextFace::Italic: return FontFace::Italic;
        default: return FontFace::Text;
    }
}

ImFont* font_of(TextFace face) { return gui_font(face_of(face)); }

float measure(const TextFormat& f, const char* begin, const char* end) {
    if (begin == end) return 0;
    return font_of(f.face)->CalcTextSizeA(f.size, FLT_MAX, 0, begin, end).x;
}

// The width of the run up to where it would grow past `limit`, and where that is (`end` when
// the whole run fits): a long run costs only what fits.
float measure_within(const TextFormat& f, const char* begin, const char* end, float limit, const char*& stop) {
    stop = begin;
    if (begin == end) return 0;
    // The toolkit stops before a character that reaches its maximum; the limit itself fits.
    const float max_width = std::nextafter(limit, std::numeric_limits<float>::infinity());
    return font_of(f.face)->CalcTextSizeA(f.size, max_width, 0, begin, end, &stop).x;
}

float line_height_of(const TextFormat& f) { return f.line_height > 0 ? f.line_height : f.size; }

// The byte after the UTF-8 character at `i`.
std::size_t next_char(std::string_view text, std::size_t i) {
    ++i;
    while (i < text.size() && base::is_utf8_continuation(text[i])) ++i;
    return i;
}

// The start of the UTF-8 character that ends at `end`.
std::size_t previous_char(std::string_view text, std::size_t begin, std::size_t end) {
    if (end <= begin) return begin;
    --end;
    while (end > begin && base::is_utf8_continuation(text[end])) --end;
    return end;
}

class Layouter {
public:
    Layouter(const LayoutJob& job, float wrap_width, Galley& out) : job_(job), wrap_(wrap_width), out_(out) {}

    void run() {
        open_row(job_.sections.empty() ? TextFormat{} : job_.sections.front().format, 0);
        for (std::size_t s = 0; s < job_.sections.size() && !full_; ++s) section(s);
        close_row();
        place_vertically();
    }

private:
    void section(std::size_t s) {
        const TextSection& sec = job_.sections[s];
        const std::string_view text = job_.text;
        const char* base = text.data();
        const float wrap = wrap_;
        row_height_ = std::max(row_height_, line_height_of(sec.format));
        std::size_t pos = sec.begin;
        std::size_t word_end = pos;  // kept while a long word is broken over rows
        while (pos < sec.end && !full_) {
            if (text[pos] == '\n') {
                ends_with_newline_ = true;
                new_row(sec.format, pos + 1);
                ++pos;
                continue;
            }
            if (word_end <= pos) {
                word_end = pos;
                while (word_end < sec.end && text[word_end] != ' ' && text[word_end] != '\n') ++word_end;
            }
            std::size_t end = word_end;
            while (end < sec.end && text[end] == ' ') ++end;
            const char* fits_to = nullptr;
            const float glyphs = measure_within(sec.format, base + pos, base + word_end, wrap, fits_to);
            const bool wider_than_row = fits_to < base + word_end;
            if (x_ > 0 && (wider_than_row || x_ + glyphs > wrap)) {
                new_row(sec.format, pos);
                if (full_) break;
            }
            if (wider_than_row) {
                // A word wider than the whole row is broken between characters, at least one
                // character to a row.
                const std::size_t cut = std::max(std::size_t(fits_to - base), next_char(text, pos));
                add(s, pos, cut);
                pos = cut;
                if (pos < word_end) new_row(sec.format, pos);
                continue;
            }
            add(s, pos, end);
            pos = end;
        }
    }

    void add(std::size_t s, std::size_t begin, std::size_t end) {
        const TextFormat& f = job_.sections[s].format;
        const float w = place_glyphs(f, begin, end);
        row_end_ = end;
        if (!out_.pieces.empty()) {
            Galley::Piece& last = out_.pieces.back();
            if (last.section == s && last.end == begin && last.row == out_.rows.size()) {
                last.end = end;
                last.width += w;
                x_ += w;
                return;
            }
        }
        out_.pieces.push_back({s, begin, end, x_, 0, w, out_.rows.size(), false});
        x_ += w;
    }

    // Records each character's left edge in the row and returns the run's width. Advances are
    // summed as the toolkit measures them, so the edges agree with what it paints.
    float place_glyphs(const TextFormat& f, std::size_t begin, std::size_t end) {
        ImFont* font = font_of(f.face);
        const float scale = f.size / font->FontSize;
        const char* p = job_.text.data() + begin;
        const char* stop = job_.text.data() + end;
        float w = 0;
        while (p < stop) {
            unsigned int c = 0;
            const int bytes = ImTextCharFromUtf8(&c, p, stop);
            p += bytes > 0 ? bytes : 1;
            glyphs_.push_back(x_ + w);
            if (c != '\r') w += font->GetCharAdvance(ImWchar(c)) * scale;
        }
        return w;
    }

    void open_row(const TextFormat& f, std::size_t begin) {
        x_ = 0;
        row_height_ = line_height_of(f);
        row_start_ = out_.pieces.size();
        row_begin_ = row_end_ = begin;
        ends_with_newline_ = false;
    }

    void close_row() {
        // The spaces a row ends in stand past its last word: the caret may go there, but the
        // text is only as wide as its words, so a wrapped label stays within its wrap width.
        std::size_t spaces = 0;
        while (spaces < glyphs_.size() && row_end_ > row_begin_ + spaces && job_.text[row_end_ - spaces - 1] == ' ') ++spaces;
        const float inked = spaces > 0 ? glyphs_[glyphs_.size() - spaces] : x_;
        Galley::Row row{0, top_, row_height_, x_, row_begin_, row_end_, std::move(glyphs_), ends_with_newline_};
        glyphs_ = {};
        out_.rows.push_back(std::move(row));
        out_.width = std::max(out_.width, inked);
        top_ += row_height_;
    }

    void new_row(const TextFormat& f, std::size_t next_begin) {
        if (job_.max_rows > 0 && out_.rows.size() + 1 >= job_.max_rows) {
            ends_with_newline_ = false;
            elide();
            return;
        }
        close_row();
        open_row(f, next_begin);
    }

    // The row limit is reached: the last row ends in the overflow character, within the wrap width.
    void elide() {
        full_ = true;
        out_.elided = true;
        if (job_.overflow_character.empty()) return;
        const std::size_t s = out_.pieces.size() > row_start_ ? out_.pieces.back().section : 0;
        const TextFormat& f = job_.sections.empty() ? TextFormat{} : job_.sections[s].format;
        const std::string& mark = job_.overflow_character;
        const float mark_width = measure(f, mark.data(), mark.data() + mark.size());
        while (out_.pieces.size() > row_start_ && x_ + mark_width > job_.wrap_width) {
            Galley::Piece& last = out_.pieces.back();
            const TextFormat& lf = job_.sections[last.section].format;
            last.end = previous_char(job_.text, last.begin, last.end);
            last.width = measure(lf, job_.text.data() + last.begin, job_.text.data() + last.end);
            if (!glyphs_.empty()) glyphs_.pop_back();
            row_end_ = last.end;
            x_ = last.x + last.width;
            if (last.end == last.begin) out_.pieces.pop_back();
        }
        out_.pieces.push_back({s, 0, mark.size(), x_, 0, mark_width, out_.rows.size(), true});
        x_ += mark_width;
    }

    void place_vertically() {
        for (Galley::Piece& p : out_.pieces) {
            const Galley::Row& row = out_.rows[p.row];
            const float size = job_.sections.empty() ? TextFormat{}.size : job_.sections[p.section].format.size;
            p.y = row.top + (row.height - size) / 2;
        }
        out_.height = top_;
    }

    const LayoutJob& job_;
    const float wrap_;
    Galley& out_;
    float x_ = 0, top_ = 0, row_height_ = 0;
    std::size_t row_start_ = 0;
    std::size_t row_begin_ = 0, row_end_ = 0;
    std::vector<float> glyphs_;
    bool ends_with_newline_ = false;
    bool full_ = false;
};

}  // namespace

void LayoutJob::append(std::string_view piece, const TextFormat& format) {
    const std::size_t begin = text.size();
    text.append(piece);
    sections.push_back({begin, text.size(), format});
}

Galley layout(const LayoutJob& job) { return layout(job, job.wrap_width); }

Galley layout(const LayoutJob& job, float wrap_width) {
    Galley g;
    Layouter(job, wrap_width, g).run();
    return g;
}

void paint(ImDrawList& list, float x, float y, const LayoutJob& job, const Galley& galley) {
    paint_rows(list, x, y, job, galley, 0, galley.rows.size());
}

void paint_rows(ImDrawList& list, float x, float y, const LayoutJob& job, const Galley& galley, std::size_t first_row,
                std::size_t end_row) {
    // Pieces are kept in row order, so the visible ones are one run found by binary search.
    auto first = std::ranges::lower_bound(galley.pieces, first_row, {}, &Galley::Piece::row);
    for (auto it = first; it != galley.pieces.end() && it->row < end_row; ++it) {
        const Galley::Piece& p = *it;
        const TextFormat& f = job.sections.empty() ? TextFormat{} : job.sections[p.section].format;
        const std::string_view source = p.is_overflow ? std::string_view(job.overflow_character) : std::string_view(job.text);
        const char* begin = source.data() + p.begin;
        const char* end = source.data() + p.end;
        const ImVec2 at{x + p.x, y + p.y};
        if (f.background.a > 0) {
            const float e = f.background_expand;
            list.AddRectFilled({at.x - e, at.y - e}, {at.x + p.width + e, at.y + f.size + e}, toolkit_color(f.background));
        }
        // Measured with the face's own font; drawn from one rasterised at or near its size.
        ImFont* font = f.own_size_glyphs ? font_for_size(face_of(f.face), f.size, begin, end)
                                         : nearest_font(face_of(f.face), f.size, begin, end);
        add_text(list, font, f.size, at, toolkit_color(f.color), begin, end);
        if (f.underline && f.underline->width > 0) {
            const float base = at.y + font->Ascent * f.size / font->FontSize + f.underline->width;
            list.AddLine({at.x, base}, {at.x + p.width, base}, toolkit_color(f.underline->color), f.underline->width);
        }
    }
}

std::pair<float, float> job_label(const LayoutJob& job) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const Galley g = layout(job);
    const ImVec2 at = window->DC.CursorPos;
    const ImRect rect(at, {at.x + g.width, at.y + g.height});
    ImGui::ItemSize(rect);
    if (ImGui::ItemAdd(rect, 0)) paint(*window->DrawList, at.x, at.y, job, g);
    return {g.width, g.height};
}

}  // namespace ui::gui
