/*
 * Records where lines start when a source is built, then answers position queries from that table.
 * A binary search turns a byte offset into a line, and counting characters from that line's start
 * gives the column. No method changes the table later, so it keeps matching the text.
 */
#include "rune/source.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace rune {

Source::Source(std::string name, std::string text, std::optional<std::filesystem::path> path)
    : name_(std::move(name)), text_(std::move(text)), path_(std::move(path)) {
    line_starts_.push_back(0);
    const char* begin = text_.data();
    const char* end = begin + text_.size();
    // A final break opens an empty last line: "a\n" records starts 0 and 2.
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        line_starts_.push_back(static_cast<uint32_t>(p - begin + 1));
}

uint32_t Source::line_of(uint32_t offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<uint32_t>(it - line_starts_.begin() - 1);
}

LineColumn Source::location(uint32_t offset) const {
    offset = std::min<uint32_t>(offset, static_cast<uint32_t>(text_.size()));
    const uint32_t line = line_of(offset);
    const uint32_t start = line_starts_[line];
    return {line, count_chars(std::string_view(text_).substr(start, offset - start))};
}

std::string_view Source::line_text(uint32_t line) const {
    const uint32_t start = line_starts_[line];
    uint32_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : static_cast<uint32_t>(text_.size());
    if (end > start && text_[end - 1] == '\r') --end;
    return std::string_view(text_).substr(start, end - start);
}

SourceId Sources::add(Source source) {
    list_.push_back(std::make_unique<const Source>(std::move(source)));
    return static_cast<SourceId>(list_.size() - 1);
}

uint32_t count_chars(std::string_view text) {
    // Continuation bytes never start a character; a stray one is counted as a character of its own
    // only when no lead byte precedes it, which keeps columns stable on broken text.
    uint32_t count = 0;
    size_t pending = 0;
    for (unsigned char c : text) {
        if (base::is_utf8_continuation(static_cast<char>(c)) && pending > 0) {
            --pending;
            continue;
        }
        ++count;
        // Continuation bytes still owed to this lead byte: 0xC3 0xA9 counts once, as the second
        // byte uses up the 1 set here.
        pending = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    }
    return count;
}

}  // namespace rune
