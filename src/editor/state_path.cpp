/*
 * Converts between the text form of a state address and its list of steps, and uses those steps to
 * read or change a mod's state. parse_path feeds lookup_path, which follows one segment at a time;
 * replace_value walks to the parent the same way and writes the last segment there.
 * recently_changed stands apart: it compares a row's text with the caller's map and keeps the time
 * of the last difference.
 */
#include "editor/state_path.h"

#include <fmt/format.h>

#include <charconv>

#include "rune/value_helpers.h"

namespace editor::state_panel {

std::string path_text(const StatePath& path) {
    std::string out = "my";
    for (const PathSegment& segment : path) {
        if (const Key* key = std::get_if<Key>(&segment)) out += "." + *key;
        else out += fmt::format("[{}]", std::get<Index>(segment).value);
    }
    return out;
}

// path -> "my" { "." name | "[" ["+"] digits ["]"] }
std::optional<StatePath> parse_path(std::string_view text) {
    // "my" alone gives an empty path, the state itself; "myth" passes this test but fails in the
    // loop, because "t" starts no segment.
    if (!text.starts_with("my")) return std::nullopt;
    text.remove_prefix(2);
    StatePath path;
    while (!text.empty()) {
        const char start = text.front();
        text.remove_prefix(1);
        if (start == '.') {
            // The last name has no delimiter after it, so npos is cut down to the remaining
            // length.
            const std::size_t end = std::min(text.find_first_of(".["), text.size());
            if (end == 0) return std::nullopt;
            path.emplace_back(Key(text.substr(0, end)));
            text.remove_prefix(end);
        } else if (start == '[') {
            // Without a "]" the rest of the text is taken as digits, so "my[2" parses like
            // "my[2]".
            const std::size_t close = text.find(']');
            std::string_view digits = text.substr(0, close);
            text.remove_prefix(close == std::string_view::npos ? text.size() : close + 1);
            // from_chars accepts no leading plus, so it is removed first.
            if (digits.starts_with('+')) digits.remove_prefix(1);
            std::uint64_t index = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // The end check refuses "2x", and the error check refuses an index too big for 64
            // bits.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
            path.emplace_back(Index{index});
        } else {
            return std::nullopt;
        }
    }
    return path;
}

namespace {

// The item of a list, or else of a tuple, or the field of an object, as one path step.
std::optional<rune::Value> step(const rune::Value& parent, const PathSegment& segment) {
    if (const Index* index = std::get_if<Index>(&segment)) {
        auto items = rune::read_items(parent);
        if (!items) items = rune::read_tuple(parent);
        if (items && index->value < items->size()) return (*items)[index->value];
        return std::nullopt;
    }
    if (const std::optional<rune::ObjectRef> object = rune::ObjectRef::from(parent))
        return object->get(std::get<Key>(segment));
    return std::nullopt;
}

}  // namespace

std::optional<rune::Value> lookup_path(const rune::Value& root, const StatePath& path) {
    std::optional<rune::Value> at = root;
    for (const PathSegment& segment : path) {
        at = step(*at, segment);
        if (!at) return std::nullopt;
    }
    return at;
}

base::Status replace_value(const rune::Value& state, const StatePath& path, rune::Value value) {
    // This must come first: `path.end() - 1` below is undefined for an empty path.
    if (path.empty()) return base::fail("can't replace the whole state");
    const std::optional<rune::Value> parent = lookup_path(state, StatePath(path.begin(), path.end() - 1));
    if (!parent) return base::fail("that's gone");
    if (const Key* key = std::get_if<Key>(&path.back())) {
        if (auto written = rune::write_field(*parent, *key, std::move(value)); !written)
            return base::fail(written.error().text());
        return {};
    }
    // The write can fail with an error or succeed with false; both become a failure here.
    const auto written = rune::write_item(*parent, std::get<Index>(path.back()).value, std::move(value));
    if (!written) return base::fail(written.error().text());
    if (!*written) return base::fail("that item is gone");
    return {};
}

bool recently_changed(RecentTexts& recent, std::string_view id, std::string_view text, Clock::time_point now) {
    auto it = recent.find(id);
    if (it == recent.end()) {
        // Backdated by exactly kRecentFor, so the strict comparison below is already false at the
        // next call.
        recent.emplace(std::string(id), RecentText{std::string(text), now - kRecentFor});
        return false;
    }
    if (it->second.text != text) it->second = {std::string(text), now};
    return now - it->second.changed < kRecentFor;
}

}  // namespace editor::state_panel
