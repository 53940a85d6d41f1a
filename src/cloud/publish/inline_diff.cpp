/*
 * Turns a line diff of two texts into a short list for display. Texts over the joint line limit
 * are turned away before the costly diff; for the rest, a first pass marks the lines to show and a
 * second copies them out, folding unmarked stretches into gaps, until the caller's maximum stops
 * it.
 */
#include "cloud/publish/inline_diff.h"

#include <algorithm>

#include "ui/gui/line_diff.h"

namespace cloud::publish {

std::size_t text_line_count(std::string_view text) {
    if (text.empty()) return 0;
    const auto feeds = static_cast<std::size_t>(std::ranges::count(text, '\n'));
    // "a\nb" has one feed but two lines, while "a\n" has one of each.
    return text.back() == '\n' ? feeds : feeds + 1;
}

InlineDiff inline_line_diff(std::string_view old_text, std::string_view new_text, std::size_t context,
                            std::size_t maximum) {
    if (text_line_count(old_text) + text_line_count(new_text) > kInlineDiffMaxLines)
        return {{{.text = "(file too large for inline line diff)"}}, false};
    const std::vector<::ui::gui::DiffLine> lines = ::ui::gui::line_diff(old_text, new_text);

    // Every changed line and its context on both sides, clipped to the list.
    std::vector<bool> shown(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == ' ') continue;
        // The test keeps the unsigned subtraction from wrapping: with a context of 2, index 1
        // starts at 0, and index 5 of 20 marks 3 to 7.
        const std::size_t from = i > context ? i - context : 0;
        const std::size_t to = std::min(lines.size(), i + context + 1);
        std::fill(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.begin() + static_cast<std::ptrdiff_t>(to),
                  true);
    }

    // A gap only between shown lines: skipped lines before the first and after the last leave none.
    InlineDiff diff;
    bool skipped = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i]) {
            skipped = true;
            continue;
        }
        if (skipped && !diff.entries.empty()) diff.entries.push_back({.gap = true});
        skipped = false;
        if (diff.entries.size() >= maximum) {
            diff.truncated = true;
            break;
        }
        diff.entries.push_back({.mark = lines[i].kind, .text = std::string(lines[i].line)});
    }
    return diff;
}

}  // namespace cloud::publish
