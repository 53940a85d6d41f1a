#include "rune/render_diagnostics.h"

#include <algorithm>
#include <fmt/format.h>

#include "base/text.h"

namespace rune {
namespace {

constexpr uint32_t kTabWidth = 4;

// Display columns of `text`: one per character, tabs expanded.
uint32_t display_width(std::string_view text) {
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

struct Mark {
    uint32_t line;
    uint32_t from;   // display column where the mark starts
    uint32_t width;  // at least 1
    char glyph;
    std::string_view message;
};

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
        const uint32_t last = source_.line_of(std::max(primary.start, primary.end == primary.start ? primary.end : primary.end - 1));
        std::vector<Mark> marks;
        std::vector<uint32_t> lines;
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
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());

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
            out_ += fmt::format("{:>{}} │ {}{}\n", line + 1, gutter, inside ? "│ " : indent,
                                display_line(source_.line_text(line)));
            if (multi && line == first) {
                const uint32_t column = column_of(primary.start);
                out_ += fmt::format("{}│ ╭{}^\n", pad_, repeat("─", column + 1));
            }
            for (const Mark& mark : marks) {
                if (mark.line != line) continue;
                out_ += fmt::format("{}│ {}{}{}{}{}\n", pad_, multi ? (inside ? "│ " : "  ") : "",
                                    std::string(mark.from, ' '), std::string(mark.width, mark.glyph),
                                    mark.message.empty() ? "" : " ", mark.message);
            }
            if (multi && line == last) {
                const uint32_t column = column_of(std::max(primary.start, primary.end - 1));
                out_ += fmt::format("{}│ ╰{}^ {}\n", pad_, repeat("─", column + 1), d.label());
            }
        }
        for (const std::string& note : d.notes) out_ += fmt::format("{}= {}\n", pad_, note);
        out_ += "\n";
    }

private:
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

std::string render_diagnostics(const Diagnostics& diagnostics, const Sources& sources) {
    std::string out;
    for (const Diagnostic& d : diagnostics.list()) out += render_diagnostic(d, sources);
    return out;
}

}  // namespace rune
