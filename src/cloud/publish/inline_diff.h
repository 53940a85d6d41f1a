#pragma once
// What an upload would change in one text file, as the console report and the sync-status
// panel show it: the changed lines with a few lines of context around them, the unchanged
// stretches between them folded into gaps, and the list cut at a length the caller chooses.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cloud::publish {

// Texts with more lines than this together are not diffed: the line diff's table grows with
// the product of the two line counts.
inline constexpr std::size_t kInlineDiffMaxLines = 4000;

// A gap stands for one or more unchanged lines left out; a line carries its mark (' ' in
// both texts, '-' only in the old one, '+' only in the new one) and its text without the
// line break.
struct InlineDiffEntry {
    bool gap = false;
    char mark = ' ';
    std::string text{};
    bool operator==(const InlineDiffEntry&) const = default;
};

struct InlineDiff {
    std::vector<InlineDiffEntry> entries;
    bool truncated = false;  // cut at the maximum; a gap may still follow the last line
    bool operator==(const InlineDiff&) const = default;
};

// Lines as text lines: a line feed ends one, a final line feed starts no further line, so the
// empty text has none (a carriage return before the feed belongs to the break).
std::size_t text_line_count(std::string_view text);

// `old_text` is the server's side. Each changed line is shown with `context` lines on either
// side; at most `maximum` entries, gaps counted, except that a gap met when the list is full
// is still added. Equal texts give no entries; texts over kInlineDiffMaxLines together give
// the single line "(file too large for inline line diff)".
InlineDiff inline_line_diff(std::string_view old_text, std::string_view new_text, std::size_t context,
                            std::size_t maximum);

}  // namespace cloud::publish
