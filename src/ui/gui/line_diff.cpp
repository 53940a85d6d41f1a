#include "ui/gui/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "ui/gui/char_index.h"

namespace ui::gui {
namespace {

// The longest-common-subsequence table takes 4 bytes a cell; 2^22 cells (16 MiB) holds two
// differing middles of about 2,000 lines each. Larger middles are split at the lines that
// occur once in each of them, and a piece still too large is listed as new lines, then old.
constexpr std::size_t kMaxTableCells = std::size_t{1} << 22;

// The lines of a text and, beside them, a number per distinct line, so comparing is cheap.
struct Lines {
    std::span<const std::string_view> text;
    std::span<const std::uint32_t> id;
    std::size_t size() const { return text.size(); }
    Lines sub(std::size_t from, std::size_t to) const {
        return {text.subspan(from, to - from), id.subspan(from, to - from)};
    }
};

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        const std::size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

void push_all(std::vector<DiffLine>& out, char kind, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) out.push_back({kind, line});
}

// cell(x, y) = the LCS length of old[x..] and new[y..]; walked from the top, a tie takes "+".
void table_diff(const Lines& a, const Lines& b, std::vector<DiffLine>& out) {
    const std::size_t n = a.size(), m = b.size(), w = m + 1;
    std::vector<std::uint32_t> cell((n + 1) * w, 0);
    for (std::size_t x = n; x-- > 0;)
        for (std::size_t y = m; y-- > 0;)
            cell[x * w + y] = a.id[x] == b.id[y] ? cell[(x + 1) * w + y + 1] + 1
                                                 : std::max(cell[(x + 1) * w + y], cell[x * w + y + 1]);
    std::size_t x = 0, y = 0;
    while (x < n || y < m) {
        if (x < n && y < m && a.id[x] == b.id[y]) {
            out.push_back({' ', a.text[x]});
            ++x, ++y;
        } else if (y < m && (x == n || cell[x * w + y + 1] >= cell[(x + 1) * w + y])) {
            out.push_back({'+', b.text[y++]});
        } else {
            out.push_back({'-', a.text[x++]});
        }
    }
}

bool table_fits(const Lines& a, const Lines& b) { return (a.size() + 1) * (b.size() + 1) <= kMaxTableCells; }

// A piece between two anchors: its own common ends, then the table or the coarse listing.
void gap_diff(const Lines& a, const Lines& b, std::vector<DiffLine>& out) {
    std::size_t p = 0;
    while (p < a.size() && p < b.size() && a.id[p] == b.id[p]) ++p;
    std::size_t q = 0;
    while (q < a.size() - p && q < b.size() - p && a.id[a.size() - 1 - q] == b.id[b.size() - 1 - q]) ++q;
    push_all(out, ' ', a.text.subspan(0, p));
    const Lines a_mid = a.sub(p, a.size() - q), b_mid = b.sub(p, b.size() - q);
    if (table_fits(a_mid, b_mid)) {
        table_diff(a_mid, b_mid, out);
    } else {
        push_all(out, '+', b_mid.text);
        push_all(out, '-', a_mid.text);
    }
    push_all(out, ' ', a.text.subspan(a.size() - q));
}

// Pairs (old index, new index) of lines found exactly once in each text, the longest run of
// them that ascends in both.
std::vector<std::pair<std::size_t, std::size_t>> unique_anchors(const Lines& a, const Lines& b) {
    struct Seen {
        std::uint32_t in_old = 0, in_new = 0;
        std::size_t old_at = 0, new_at = 0;
    };
    std::unordered_map<std::uint32_t, Seen> seen;
    for (std::size_t x = 0; x < a.size(); ++x) {
        Seen& s = seen[a.id[x]];
        ++s.in_old;
        s.old_at = x;
    }
    for (std::size_t y = 0; y < b.size(); ++y) {
        Seen& s = seen[b.id[y]];
        ++s.in_new;
        s.new_at = y;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t x = 0; x < a.size(); ++x)
        if (const Seen& s = seen[a.id[x]]; s.in_old == 1 && s.in_new == 1) pairs.emplace_back(x, s.new_at);
    // Longest increasing run of new indices (patience sorting with back links).
    std::vector<std::size_t> tails, back(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto at = std::ranges::lower_bound(tails, pairs[i].second, {},
                                                 [&](std::size_t k) { return pairs[k].second; });
        back[i] = at == tails.begin() ? SIZE_MAX : *(at - 1);
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<std::pair<std::size_t, std::size_t>> run;
    for (std::size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = back[k]) run.push_back(pairs[k]);
    std::ranges::reverse(run);
    return run;
}

void middle_diff(const Lines& a, const Lines& b, std::vector<DiffLine>& out) {
    if (table_fits(a, b)) return table_diff(a, b, out);
    std::size_t x = 0, y = 0;
    for (const auto& [ox, ny] : unique_anchors(a, b)) {
        gap_diff(a.sub(x, ox), b.sub(y, ny), out);
        out.push_back({' ', a.text[ox]});
        x = ox + 1;
        y = ny + 1;
    }
    gap_diff(a.sub(x, a.size()), b.sub(y, b.size()), out);
}

}  // namespace

std::vector<DiffLine> line_diff(std::string_view old_text, std::string_view new_text) {
    const std::vector<std::string_view> old_lines = split_lines(old_text), new_lines = split_lines(new_text);
    const std::size_t n_old = old_lines.size(), n_new = new_lines.size();
    std::size_t p = 0;
    while (p < n_old && p < n_new && old_lines[p] == new_lines[p]) ++p;
    std::size_t q = 0;
    while (q < n_old - p && q < n_new - p && old_lines[n_old - 1 - q] == new_lines[n_new - 1 - q]) ++q;

    std::vector<DiffLine> out;
    out.reserve(std::max(n_old, n_new) + 1);
    push_all(out, ' ', std::span(old_lines).subspan(0, p));
    // Only the middles get numbers: a small edit in a large file costs only its region.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    auto number = [&](std::span<const std::string_view> lines) {
        std::vector<std::uint32_t> ids;
        ids.reserve(lines.size());
        for (std::string_view line : lines)
            ids.push_back(numbers.try_emplace(line, std::uint32_t(numbers.size())).first->second);
        return ids;
    };
    const std::span<const std::string_view> old_mid = std::span(old_lines).subspan(p, n_old - p - q);
    const std::span<const std::string_view> new_mid = std::span(new_lines).subspan(p, n_new - p - q);
    const std::vector<std::uint32_t> old_ids = number(old_mid), new_ids = number(new_mid);
    middle_diff({old_mid, old_ids}, {new_mid, new_ids}, out);
    push_all(out, ' ', std::span(old_lines).subspan(n_old - q));
    return out;
}

std::pair<std::size_t, std::size_t> line_col(std::string_view text, std::optional<std::size_t> position) {
    if (!position) return {1, 1};
    const std::size_t pos = ui::gui::floor_char_boundary(text, std::min(*position, text.size()));
    const std::string_view before = text.substr(0, pos);
    const std::size_t line = 1 + std::size_t(std::ranges::count(before, '\n'));
    const std::size_t lf = before.rfind('\n');
    const std::size_t line_start = lf == std::string_view::npos ? 0 : lf + 1;
    return {line, 1 + ui::gui::count_chars(text, line_start, pos)};
}

}  // namespace ui::gui
