#pragma once
// Items of a running mod's state, addressed as the mod sees them: "my" is the state, ".name"
// a field of an object, "[2]" an item of a list or tuple. Reading and changing items in place
// (the state is shared with the mod, which sees a change in its next call), and the memory of
// each row's last short text that lets the state panel highlight what just changed.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "rune/value.h"

namespace editor::state_panel {

using Key = std::string;
struct Index {
    std::uint64_t value = 0;
    bool operator==(const Index&) const = default;
};
using PathSegment = std::variant<Key, Index>;
using StatePath = std::vector<PathSegment>;

// "my", then ".name" per field and "[i]" per item.
std::string path_text(const StatePath& path);
// Nothing unless the text is "my" followed by fields (".name", never empty) and items ("[i]",
// an unsigned decimal with an optional "+"; the last "]" may be missing).
std::optional<StatePath> parse_path(std::string_view text);
// A new handle to the item at the path, or nothing when some step finds no such item.
std::optional<rune::Value> lookup_path(const rune::Value& root, const StatePath& path);
// Sets the item at the path inside the shared state; the error is the reason it could not.
base::Status replace_value(const rune::Value& state, const StatePath& path, rune::Value value);

using Clock = std::chrono::steady_clock;
// How long a changed row stays highlighted.
inline constexpr std::chrono::milliseconds kRecentFor{900};

struct RecentText {
    std::string text;
    Clock::time_point changed;
};
using RecentTexts = std::map<std::string, RecentText, std::less<>>;

// Whether the row's short text changed less than 0.9 s before `now`; a row seen for the first
// time is remembered as changed long ago.
bool recently_changed(RecentTexts& recent, std::string_view id, std::string_view text, Clock::time_point now);

}  // namespace editor::state_panel
