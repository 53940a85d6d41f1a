#include "scripting/find_replace.h"

#include <optional>

#include "base/text.h"
#include "scripting/text_lines.h"

namespace scripting {
namespace {

std::vector<std::string_view> pattern_of(std::string_view find) {
    std::vector<std::string_view> lines = text_lines(find);
    for (std::string_view& line : lines) line = base::trim_unicode(line);
    size_t first = 0, last = lines.size();
    while (first < last && lines[first].empty()) ++first;
    while (last > first && lines[last - 1].empty()) --last;
    return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last)};
}

std::optional<size_t> first_match(const std::vector<std::string>& lines, const std::vector<std::string_view>& pattern) {
    if (lines.size() < pattern.size()) return std::nullopt;
    for (size_t p = 0; p + pattern.size() <= lines.size(); ++p) {
        size_t i = 0;
        while (i < pattern.size() && base::trim_unicode(lines[p + i]) == pattern[i]) ++i;
        if (i == pattern.size()) return p;
    }
    return std::nullopt;
}

}  // namespace

FindReplaceResult apply_find_replace(std::string_view text, const std::vector<FindReplace>& edits) {
    std::vector<std::string> lines;
    for (std::string_view line : text_lines(text)) lines.emplace_back(line);
    FindReplaceResult result;
    for (const FindReplace& edit : edits) {
        const std::vector<std::string_view> pattern = pattern_of(edit.find);
        const std::optional<size_t> at = pattern.empty() ? std::nullopt : first_match(lines, pattern);
        if (!at) {
            result.missed.push_back(edit.find);
            continue;
        }
        const auto from = lines.begin() + static_cast<std::ptrdiff_t>(*at);
        const auto after = lines.erase(from, from + static_cast<std::ptrdiff_t>(pattern.size()));
        const std::vector<std::string_view> replacement = text_lines(edit.replace);
        lines.insert(after, replacement.begin(), replacement.end());
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) result.text += '\n';
        result.text += lines[i];
    }
    if (text.ends_with('\n')) result.text += '\n';
    return result;
}

}  // namespace scripting
