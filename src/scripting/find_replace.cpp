#include "scripting/find_replace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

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

// Runs of line ids hash as polynomials in this odd base, modulo 2^64, so that the hash of
// every run of one length comes from prefix sums in one pass.
constexpr uint64_t kBase = 0x100000001b3ull;

// The text as lines, each also known by the id of its trimmed content, so that matching
// compares integers, and a find line that occurs nowhere rules an edit out at once. Runs of k
// lines are indexed by their hash once k has been searched often enough on the same text, so
// that many edits that find nothing cost a lookup each instead of a pass over the text.
class Lines {
public:
    explicit Lines(std::string_view text) {
        for (std::string_view line : text_lines(text)) {
            lines_.emplace_back(line);
            ids_.push_back(add(base::trim_unicode(line)));
        }
    }

    // The first run of lines equal to the pattern, trimmed.
    std::optional<size_t> find(const std::vector<std::string_view>& pattern) {
        std::vector<uint32_t> wanted;
        wanted.reserve(pattern.size());
        for (std::string_view line : pattern) {
            const auto it = ids_of_.find(std::string(line));
            if (it == ids_of_.end() || counts_[it->second] == 0) return std::nullopt;
            wanted.push_back(it->second);
        }
        if (wanted.size() > ids_.size()) return std::nullopt;
        const size_t k = wanted.size();
        Runs& runs = runs_[k];
        if (!runs.indexed && ++runs.searches >= kIndexAfter && indexed_ < kMaxIndexed) index(runs, k);
        if (!runs.indexed) return scan(wanted, 0);
        const auto it = runs.first.find(hash(wanted.begin(), wanted.end()));
        if (it == runs.first.end()) return std::nullopt;
        // Another run with the same hash could come first: check, and look on when it differs.
        return matches(wanted, it->second) ? std::optional<size_t>(it->second) : scan(wanted, 0);
    }

    void replace(size_t at, size_t count, const std::vector<std::string_view>& replacement) {
        for (size_t i = at; i < at + count; ++i) --counts_[ids_[i]];
        const auto from = static_cast<std::ptrdiff_t>(at), to = static_cast<std::ptrdiff_t>(at + count);
        lines_.erase(lines_.begin() + from, lines_.begin() + to);
        ids_.erase(ids_.begin() + from, ids_.begin() + to);
        std::vector<uint32_t> added;
        for (std::string_view line : replacement) added.push_back(add(base::trim_unicode(line)));
        lines_.insert(lines_.begin() + from, replacement.begin(), replacement.end());
        ids_.insert(ids_.begin() + from, added.begin(), added.end());
        runs_.clear();  // positions moved
        indexed_ = 0;
    }

    std::string joined() const {
        std::string out;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (i) out += '\n';
            out += lines_[i];
        }
        return out;
    }

private:
    // Searches of one length on one text before its runs are indexed: building the index costs
    // about one scan, so a single search never pays for it.
    static constexpr uint32_t kIndexAfter = 4;
    // Each index holds an entry per line; past this many lengths, searches scan.
    static constexpr uint32_t kMaxIndexed = 8;

    struct Runs {
        uint32_t searches = 0;
        bool indexed = false;
        std::unordered_map<uint64_t, size_t> first;  // run hash -> its first position
    };

    uint32_t add(std::string_view trimmed) {
        const auto [it, added] = ids_of_.try_emplace(std::string(trimmed), static_cast<uint32_t>(counts_.size()));
        if (added) counts_.push_back(0);
        ++counts_[it->second];
        return it->second;
    }

    template <typename It>
    static uint64_t hash(It begin, It end) {
        uint64_t h = 0;
        for (It it = begin; it != end; ++it) h = h * kBase + *it + 1;
        return h;
    }

    bool matches(const std::vector<uint32_t>& wanted, size_t at) const {
        for (size_t i = 0; i < wanted.size(); ++i)
            if (ids_[at + i] != wanted[i]) return false;
        return true;
    }

    std::optional<size_t> scan(const std::vector<uint32_t>& wanted, size_t from) const {
        for (size_t p = from; p + wanted.size() <= ids_.size(); ++p)
            if (ids_[p] == wanted[0] && matches(wanted, p)) return p;
        return std::nullopt;
    }

    // Hashes every run of k lines in one pass over the text; then each search is one lookup.
    void index(Runs& runs, size_t k) {
        runs.indexed = true;
        ++indexed_;
        runs.first.reserve(ids_.size());
        std::vector<uint64_t> prefix(ids_.size() + 1, 0);  // prefix[i]: the hash of the first i ids
        for (size_t i = 0; i < ids_.size(); ++i) prefix[i + 1] = prefix[i] * kBase + ids_[i] + 1;
        uint64_t shift = 1;  // kBase^k
        for (size_t i = 0; i < k; ++i) shift *= kBase;
        for (size_t p = 0; p + k <= ids_.size(); ++p) runs.first.try_emplace(prefix[p + k] - prefix[p] * shift, p);
    }

    std::vector<std::string> lines_;
    std::vector<uint32_t> ids_;
    std::unordered_map<std::string, uint32_t> ids_of_;
    std::vector<uint32_t> counts_;  // lines of the text holding each id
    std::unordered_map<size_t, Runs> runs_;  // by run length, for the text as it stands
    uint32_t indexed_ = 0;
};

}  // namespace

FindReplaceResult apply_find_replace(std::string_view text, const std::vector<FindReplace>& edits) {
    Lines lines(text);
    FindReplaceResult result;
    for (const FindReplace& edit : edits) {
        const std::vector<std::string_view> pattern = pattern_of(edit.find);
        const std::optional<size_t> at = pattern.empty() ? std::nullopt : lines.find(pattern);
        if (!at) {
            result.missed.push_back(edit.find);
            continue;
        }
        lines.replace(*at, pattern.size(), text_lines(edit.replace));
    }
    result.text = lines.joined();
    if (text.ends_with('\n')) result.text += '\n';
    return result;
}

}  // namespace scripting
