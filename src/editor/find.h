#pragma once
// Find and replace in the open file: the matches of a query, the find bar and the replace bar
// under it, and what the code panel does in one frame with what the bars report (stepping with
// wrap-around, Replace, Replace all, a changed query, closing).
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/code_edit_state.h"
#include "ui/gui/text_edit.h"

namespace ui::gui {
class GuiContext;
}

namespace editor {
class Editor;
struct EditorTab;

namespace code_edit {

// A byte range of the text.
struct Match {
    std::size_t start = 0, end = 0;
    bool operator==(const Match&) const = default;
};
inline constexpr std::size_t kMaxMatches = 10'000;

// Every occurrence, overlapping ones included, in text order, at most kMaxMatches. Without
// `match_case` only A to Z fold, so byte positions stay those of the text.
std::vector<Match> find_matches(std::string_view text, std::string_view query, bool match_case, bool whole_words);

// The first match whose range is exactly the selection (either direction).
std::optional<std::size_t> current_match(const std::vector<Match>& matches,
                                         const std::optional<std::pair<std::size_t, std::size_t>>& selection);

// What the bars report for one frame.
struct FindBarAction {
    int step = 0;  // -1 previous, +1 next
    bool replace = false;
    bool replace_all = false;
    bool close = false;
    bool query_changed = false;
};

// The find row and, while replace is shown, the replace row under it.
FindBarAction find_replace_rows(FindState& find, std::optional<std::size_t> current, std::size_t match_count);

}  // namespace code_edit

namespace code_panel {

// The matches the code view paints this frame.
struct FindHighlights {
    std::vector<code_edit::Match> matches;
    std::optional<std::size_t> current;
};

// The find bar's frame for the active tab (after the panel's chords and Format, before the
// code editor's pass): matches, the bars, then their report or the chords' `step`.
FindHighlights find_and_replace(Editor& editor, EditorTab& tab, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id,
                                int step);

}  // namespace code_panel
}  // namespace editor
