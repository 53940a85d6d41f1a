/*
 * Draws a diagnostic whose source is known as a headline, a location line, the quoted source lines
 * with marks under them, and its notes. `Renderer::render` clamps the spans to the text, gathers
 * the marks and the lines to quote, then walks those lines in order. Positions start as byte
 * offsets, become display columns with tabs expanded, and are last shifted into the window that a
 * long line is cut to. The quoted text goes through the same expansion and window, which keeps
 * marks under their characters. `render_diagnostics` runs this over a list and caps the output.
 */
#include "rune/render_diagnostics.h"

#include <algorithm>
#include <map>
#include <fmt/format.h>

#include "base/text.h"

namespace rune {
namespace {

// A fixed width, not the distance to the next tab stop. `display_width` and `display_line` must
// expand a tab alike, or marks drift from the text.
constexpr uint32_t kTabWidth = 4;
// A quoted line wider than this is cut to a window around its marks, ellipses at the cuts.
constexpr uint32_t kMaxQuoted = 160;
// Columns kept to the left of the anchor in a cut line. Must stay below kMaxQuoted, or the anchor
// would fall outside its own window.
constexpr uint32_t kContextBefore = 60;
// Errors (and, apart, warnings) rendered per source; the rest are counted in one line.
constexpr size_t kMaxPerSource = 50;

// Display columns of `text`: one per character, tabs expanded.
uint32_t display_width(std::string_view text) {
    // Sums the runs between tabs: "a\tb" counts 1, then 4 for the tab, then 1, so 6.
    uint32_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t next = text.find('\t', i);
        const std::string_view run = text.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
        width += count_chars(run);
        if (next == std::string_view::npos) break;
        width += kTabWidth;
        i = next + 1;
    }
    return width;
}

std::string display_line(std::string_view text) {
    // Converted before anything is cut, so that `cut` steps over whole characters.
    std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::to_valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        if (c == '\t')
            out.append(kTabWidth, ' ');
        else
            out.push_back(c);
    }
    return out;
}

// The display columns of a quoted line that are shown: all of a short line, else a window
// that starts a little before `anchor`.
struct Window {
    uint32_t start = 0;
    // UINT32_MAX stands for a line that is not cut, which `cut` returns whole.
    uint32_t end = UINT32_MAX;
    bool cut_left() const { return start > 0; }
    // A column of the line as a column of the shown text.
    uint32_t shift(uint32_t column) const {
        // A column outside the window lands on its nearest edge, and a left cut adds 1 for the
        // ellipsis: in a window from 40 to 200, column 100 becomes 61 and column 10 becomes 1.
        const uint32_t clamped = std::clamp(column, start, end);
        return clamped - start + (cut_left() ? 1 : 0);
    }
};

Window window_of(uint32_t width, uint32_t anchor) {
    if (width <= kMaxQuoted) return {};
    Window w;
    // Near the line's end the window is pulled back so that it stays full: at width 300, anchor
    // 100 gives 40 to 200, but anchor 250 gives 140 to 300 instead of starting at 190. The return
    // above keeps `width - kMaxQuoted` from wrapping.
    w.start = std::min(anchor > kContextBefore ? anchor - kContextBefore : 0, width - kMaxQuoted);
    w.end = w.start + kMaxQuoted;
    return w;
}

// The shown part of an expanded line (one column per character).
std::string cut(const std::string& line, const Window& w) {
    if (w.end == UINT32_MAX) return line;
    std::string out = w.cut_left() ? "…" : "";
    size_t pos = 0;
    uint32_t column = 0;
    while (pos < line.size() && column < w.end) {
        const size_t at = pos;
        base::decode_utf8(line, pos);
        if (column >= w.start) out.append(line, at, pos - at);
        ++column;
    }
    // Bytes left over mean that the loop stopped at the window's end, not at the line's.
    if (pos < line.size()) out += "…";
    return out;
}

struct Mark {
    uint32_t line;
    uint32_t from;   // display column where the mark starts
    uint32_t width;  // at least 1
    char glyph;
    std::string_view message;
};

// Takes a string, since a box-drawing piece such as "─" is several bytes in UTF-8 and does not fit
// a `char` fill.
std::string repeat(std::string_view piece, uint32_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (uint32_t i = 0; i < n; ++i) out.append(piece);
    return out;
}

class Renderer {
public:
    Renderer(const Source& source, std::string& out) : source_(source), out_(out) {}

    void render(const Diagnostic& d) {
        const Span primary = clamp(d.span);
        const uint32_t first = source_.line_of(primary.start);
        // `end` is exclusive, so the last line is that of byte `end - 1`. An empty span uses `end`
        // itself, as `end - 1` would wrap at offset 0 and win the `max`.
        const uint32_t last = source_.line_of(std::max(primary.start, primary.end == primary.start ? primary.end : primary.end - 1));
        std::vector<Mark> marks;
        std::vector<uint32_t> lines;
        // A primary span within one line is an ordinary mark; a longer one is drawn by the two
        // corner lines in the loop below.
        if (first == last) {
            marks.push_back(single_line_mark(primary, '^', d.label()));
            lines.push_back(first);
        }
        for (const Label& label : d.labels) {
            const Span span = clamp(label.span);
            // Secondary labels are single-line marks; a longer one is cut at its first line end.
            const uint32_t line = source_.line_of(span.start);
            const uint32_t line_end = source_.line_start(line) + static_cast<uint32_t>(source_.line_text(line).size());
            marks.push_back(single_line_mark({span.start, std::min(span.end, line_end)}, '-', label.message));
            lines.push_back(line);
        }
        if (first != last) {
            lines.push_back(first);
            lines.push_back(last);
        }
        // Lines shared by several marks are quoted once, in ascending order. The primary span has
        // added at least one, so `lines.back()` exists.
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

        // Sized for the largest line number shown: index 99 prints as 100, so the gutter is 3 wide
        // and `pad_` is 4 spaces.
        const uint32_t gutter = static_cast<uint32_t>(fmt::formatted_size("{}", lines.back() + 1));
        pad_ = std::string(gutter + 1, ' ');
        const LineColumn at = source_.location(primary.start);
        out_ += fmt::format("{}: {}\n", d.severity == Severity::Error ? "error" : "warning", d.headline());
        out_ += fmt::format("{}┌─ {}:{}:{}\n", pad_, source_.name(), at.line + 1, at.column + 1);
        out_ += pad_ + "│\n";

        const bool multi = first != last;
        const std::string_view indent = multi ? "  " : "";
        for (size_t i = 0; i < lines.size(); ++i) {
            const uint32_t line = lines[i];
            if (i > 0 && line > lines[i - 1] + 1) out_ += pad_ + "·\n";
            const bool inside = multi && line > first && line <= last;
            const std::string text = display_line(source_.line_text(line));
            // Becomes the leftmost column marked on this line, so that a cut line shows where its
            // first mark starts.
            uint32_t anchor = UINT32_MAX;
            if (multi && line == first) anchor = column_of(primary.start);
            if (multi && line == last) anchor = std::min(anchor, column_of(std::max(primary.start, primary.end - 1)));
            for (const Mark& mark : marks)
                if (mark.line == line) anchor = std::min(anchor, mark.from);
            const Window w = window_of(count_chars(text), anchor == UINT32_MAX ? 0 : anchor);
            out_ += fmt::format("{:>{}} │ {}{}\n", line + 1, gutter, inside ? "│ " : indent, cut(text, w));
            if (multi && line == first) {
                const uint32_t column = w.shift(column_of(primary.start));
                // The corner takes the first of the two indent columns, so `column + 1` dashes
                // fill the second and reach the caret's place under the character.
                out_ += fmt::format("{}│ ╭{}^\n", pad_, repeat("─", column + 1));
            }
            for (const Mark& mark : marks) {
                if (mark.line != line) continue;
                const uint32_t from = w.shift(mark.from);
                // Both ends are shifted, so a mark that runs out of the window shrinks to its
                // visible part: in a window from 40 to 200, a mark at 190 of width 50 gets 10
                // glyphs.
                const uint32_t width = std::max<uint32_t>(w.shift(mark.from + mark.width) - from, 1);
                out_ += fmt::format("{}│ {}{}{}{}{}\n", pad_, multi ? (inside ? "│ " : "  ") : "",
                                    std::string(from, ' '), std::string(width, mark.glyph),
                                    mark.message.empty() ? "" : " ", mark.message);
            }
            if (multi && line == last) {
                const uint32_t column = w.shift(column_of(std::max(primary.start, primary.end - 1)));
                out_ += fmt::format("{}│ ╰{}^ {}\n", pad_, repeat("─", column + 1), d.label());
            }
        }
        for (const std::string& note : d.notes) out_ += fmt::format("{}= {}\n", pad_, note);
        out_ += "\n";
    }

private:
    // Brings any span inside the text, so that later `substr` calls cannot start past its end:
    // with 10 bytes of text, 12 to 20 becomes 10 to 10.
    Span clamp(Span span) const {
        const auto size = static_cast<uint32_t>(source_.text().size());
        span.start = std::min(span.start, size);
        span.end = std::clamp(span.end, span.start, size);
        return span;
    }

    uint32_t column_of(uint32_t offset) const {
        const uint32_t line = source_.line_of(offset);
        const uint32_t start = source_.line_start(line);
        return display_width(source_.text().substr(start, offset - start));
    }

    Mark single_line_mark(Span span, char glyph, std::string_view message) const {
        const uint32_t line = source_.line_of(span.start);
        const uint32_t from = column_of(span.start);
        const uint32_t width = display_width(source_.text().substr(span.start, span.size()));
        // An empty span still gets one glyph, so its position can be seen.
        return {line, from, std::max<uint32_t>(width, 1), glyph, message};
    }

    const Source& source_;
    std::string& out_;
    std::string pad_;
};

}  // namespace

std::string render_diagnostic(const Diagnostic& diagnostic, const Sources& sources) {
    std::string out;
    if (const Source* source = sources.get(diagnostic.source)) {
        Renderer(*source, out).render(diagnostic);
    } else {
        // A diagnostic without a known source still shows its severity and text.
        out = fmt::format("{}: {}\n", diagnostic.severity == Severity::Error ? "error" : "warning", diagnostic.headline());
        if (diagnostic.severity == Severity::Warning) out += fmt::format("  = {}\n", diagnostic.message);
        for (const std::string& note : diagnostic.notes) out += fmt::format("  = {}\n", note);
        out += "\n";
    }
    return out;
}

// Past kMaxPerSource errors or warnings of one source, the rest of that source's are counted:
// one long line of garbage must not turn into megabytes of text.
std::string render_diagnostics(const Diagnostics& diagnostics, const Sources& sources) {
    std::string out;
    struct Count {
        size_t shown = 0;
        size_t more = 0;
    };
    // Errors and warnings of one source count apart, and the map's order groups the closing lines
    // by source.
    std::map<std::pair<SourceId, Severity>, Count> counts;
    for (const Diagnostic& d : diagnostics.list()) {
        Count& count = counts[{d.source, d.severity}];
        // With 53 errors in one source, 50 are rendered and the closing line counts 3 more.
        if (count.shown == kMaxPerSource) {
            ++count.more;
            continue;
        }
        ++count.shown;
        out += render_diagnostic(d, sources);
    }
    for (const auto& [key, count] : counts) {
        if (!count.more) continue;
        const Source* source = sources.get(key.first);
        const bool error = key.second == Severity::Error;
        out += fmt::format("and {} more {}{}{}\n\n", count.more, error ? "error" : "warning", count.more == 1 ? "" : "s",
                           source ? fmt::format(" in {}", source->name()) : "");
    }
    return out;
}

}  // namespace rune
