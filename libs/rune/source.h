#pragma once
// Script sources: a name, UTF-8 text and an optional file path, kept in a list indexed in the
// order the sources were added. Spans are byte offsets into one source's text.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rune {

// Bytes [start, end) of one source. Offsets are 32-bit: a source is at most 4 GiB.
struct Span {
    uint32_t start = 0;
    uint32_t end = 0;

    uint32_t size() const { return end - start; }
    Span to(Span later) const { return {start, later.end}; }
    friend bool operator==(Span, Span) = default;
};

using SourceId = uint32_t;

// 0-based line and 0-based column; the column counts characters, not bytes.
struct LineColumn {
    uint32_t line = 0;
    uint32_t column = 0;
};

class Source {
public:
    Source(std::string name, std::string text, std::optional<std::filesystem::path> path = std::nullopt);

    const std::string& name() const { return name_; }
    std::string_view text() const { return text_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // The line holding `offset` (offsets past the end count as the last line).
    uint32_t line_of(uint32_t offset) const;
    LineColumn location(uint32_t offset) const;
    uint32_t line_count() const { return static_cast<uint32_t>(line_starts_.size()); }
    // The text of a 0-based line without its line break ("\n" or "\r\n").
    std::string_view line_text(uint32_t line) const;
    uint32_t line_start(uint32_t line) const { return line_starts_[line]; }

private:
    std::string name_;
    std::string text_;
    std::optional<std::filesystem::path> path_;
    std::vector<uint32_t> line_starts_;
};

// The sources of one build. Sources never move once added, so views into their text stay valid
// for the list's life.
class Sources {
public:
    SourceId add(Source source);
    const Source* get(SourceId id) const { return id < list_.size() ? list_[id].get() : nullptr; }
    const Source& operator[](SourceId id) const { return *list_[id]; }
    size_t size() const { return list_.size(); }

private:
    std::vector<std::unique_ptr<const Source>> list_;
};

// Characters in `text` (a byte that starts no well-formed sequence counts as one).
uint32_t count_chars(std::string_view text);

}  // namespace rune
