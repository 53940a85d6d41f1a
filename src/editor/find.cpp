/*
 * Finds a query in the open tab's text, draws the find and replace rows and moves the code field's
 * selection from match to match. Each frame find_and_replace computes the matches, lets the rows
 * fill a FindBarAction, and then applies it: closing first, then replacing, then stepping. Matches
 * are byte ranges into the tab's text, so they must be computed again after the text or the query
 * changes. The current match is not stored but derived from the selection, which must cover a
 * match exactly.
 */
#include "editor/find.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "base/text.h"
#include "base/unicode.h"
#include "editor/code_edit_pass.h"
#include "editor/editor.h"
#include "editor/shortcuts.h"
#include "ui/gui/char_index.h"
#include "ui/gui/context.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/widgets.h"

namespace editor {
namespace code_edit {
namespace {

// Letters and digits in the Unicode sense, and "_". Ill-formed bytes are no word.
bool word_char_at(std::string_view text, std::size_t pos) {
    // The bytes up to the next boundary are checked first, so decode_utf8 only sees a well-formed
    // character.
    if (!base::is_valid_utf8(text.substr(pos, ui::gui::next_char_boundary(text, pos) - pos))) return false;
    const char32_t c = base::decode_utf8(text, pos);
    return c == U'_' || base::is_alphanumeric(c);
}

// Only the characters just outside the range count: "cat" in "concat" fails because of the "n"
// before it. The start and the end of the text count as word borders.
bool whole_word_at(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && word_char_at(text, ui::gui::previous_char_boundary(text, start))) return false;
    return end >= text.size() || !word_char_at(text, end);
}

// A to Z lowered, every other byte as it is. Branch-free, so the compiler can vectorise the
// copy of a large file.
std::string fold_ascii(std::string_view text) {
    // The result is as long as the input, byte for byte, so an offset found in the folded text is
    // also valid in the original. find_matches relies on that.
    std::string out(text.size(), '\0');
    std::transform(text.begin(), text.end(), out.begin(), [](char c) {
        // Bytes below 'A' wrap round to large unsigned values, so one comparison tests both ends.
        // 'G' gives 6 and gets the lower-case bit; '[' gives 26 and stays, as do the bytes of
        // multi-byte characters.
        return char(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
    });
    return out;
}

// Only looks at the frame's events and leaves them in place. Key repeats count as presses too.
bool pressed(ui::gui::GuiContext& gui, ImGuiKey key) {
    return std::ranges::any_of(gui.frame_input(), [&](const ui::gui::GuiInputEvent& event) {
        const auto* k = std::get_if<ui::gui::input::Key>(&event);
        return k && k->pressed && k->key == key;
    });
}

// A text field of 180 points. It reports Enter (the toolkit then lets go of the field, which
// takes the focus back in the next frame) and Escape, and whether it holds the focus.
struct FieldReport {
    bool changed = false, entered = false, escaped = false, focused = false;
};
FieldReport field(const char* id, const char* hint, std::string& text, bool take_focus) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID item = ImGui::GetID(id);
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    // The flag lives in the window's storage under a key made from the field's id. It is set on
    // Enter, then read and cleared on the next frame.
    const ImGuiID refocus_key = ImHashStr("refocus", 0, item);
    const bool refocus = memory.GetBool(refocus_key);
    memory.SetBool(refocus_key, false);
    // Read before the field is drawn, because ImGui lets go of a text field in the very frame that
    // Escape is pressed. Asking afterwards would miss the key.
    const bool was_active = g.ActiveId == item;
    // A new focus selects the whole text; taking it back after Enter keeps the caret.
    if (take_focus || refocus) ui::gui::activate_field(item, !take_focus);
    FieldReport report;
    ImGui::SetNextItemWidth(180);
    const std::string before = text;
    // With this flag the return value means Enter and not an edit, so edits are found by comparing
    // with the copy taken before.
    report.entered = ImGui::InputTextWithHint(id, hint, &text, ImGuiInputTextFlags_EnterReturnsTrue);
    report.changed = text != before;
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::TextInput;
    node.placeholder = hint;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    if (report.entered) memory.SetBool(refocus_key, true);
    report.escaped = was_active && pressed(ui::gui::GuiContext::current(), ImGuiKey_Escape);
    // On Enter the field is no longer active, but it gets the focus back next frame, so it is
    // reported as focused throughout.
    report.focused = ImGui::IsItemActive() || report.entered;
    return report;
}

// A label that shows a flag by its highlight; a click flips it.
bool toggle_label(const char* text, bool& flag, const char* hover) {
    const bool clicked = ImGui::Selectable(text, flag, ImGuiSelectableFlags_None, ImGui::CalcTextSize(text));
    if (clicked) flag = !flag;
    ui::gui::AccessNode node;
    node.role = ui::gui::Role::Button;
    node.label = hover;
    // Set after the flip, so the node reports the new state, while the highlight drawn above still
    // shows the old one for this frame.
    node.checked = flag;
    ui::gui::GuiContext::current().describe_last_item(std::move(node));
    ImGui::SetItemTooltip("%s", hover);
    return clicked;
}

bool hover_button(const char* text, const std::string& hover, bool enabled = true) {
    const bool clicked = ui::gui::button(text, {.enabled = enabled, .accessible_label = hover});
    ImGui::SetItemTooltip("%s", hover.c_str());
    return clicked;
}

std::string count_label(const std::optional<std::size_t>& current, std::size_t count, bool query_empty) {
    // The index counts from 0 and the label from 1: index 0 among 3 matches reads "1 of 3".
    if (current) return fmt::format("{} of {}", *current + 1, count);
    if (count > 0) return fmt::format("{} found", count);
    return query_empty ? "" : "no matches";
}

// Only records what the user asked for in `action`; find_and_replace carries it out after both
// rows are drawn.
void find_bar(FindState& find, FindBarAction& action, std::optional<std::size_t> current, std::size_t count) {
    const FieldReport query = field("##code_find_query", "Find", find.query, std::exchange(find.focus_request, false));
    // The flag gathers several sources. `|=` on bools evaluates its right side each time, so the
    // toggles below are drawn even when the flag is already set; a short-circuiting `||` would
    // skip them.
    action.query_changed |= query.changed;
    if (query.entered) action.step = ImGui::GetIO().KeyShift ? -1 : 1;
    action.close |= query.escaped;
    // Assigned here but or-ed in replace_bar, so this row has to run first.
    find.field_focused = query.focused;
    ImGui::SameLine();
    action.query_changed |= toggle_label("Aa", find.match_case, "Match case");
    ImGui::SameLine();
    action.query_changed |= toggle_label("\"ab\"", find.whole_words, "Whole words only");
    ImGui::SameLine();
    // The count has a slot of its own, so that the buttons after it stay under the pointer while
    // it changes ("1 of 3", "3 found") in a face whose digits and letters differ in width.
    const float slot_start = ImGui::GetCursorPosX();
    ui::gui::label(count_label(current, count, find.query.empty()));
    // The slot is normally as wide as the sample text and grows only for a wider label.
    const float slot = std::max(ImGui::CalcTextSize("9999 of 9999").x, ImGui::GetItemRectSize().x);
    ImGui::SameLine(slot_start + slot + ImGui::GetStyle().ItemSpacing.x);
    const std::string previous_key = shortcut_label({.shift = true}, ImGuiKey_F3);
    if (hover_button("\u2191", fmt::format("Previous match (Shift+Enter, {})", previous_key))) action.step = -1;
    ImGui::SameLine();
    if (hover_button("\u2193", fmt::format("Next match (Enter, {})", shortcut_label({}, ImGuiKey_F3)))) action.step = 1;
    ImGui::SameLine();
    // The result is ignored on purpose: showing the second row doesn't change the matches.
    toggle_label("Replace\u2026", find.replace_shown, shortcut_label({.command = true}, ImGuiKey_H).c_str());
    ImGui::SameLine();
    if (hover_button("\u2715", "Close (Esc)")) action.close = true;
}

void replace_bar(FindState& find, FindBarAction& action, std::size_t count) {
    const FieldReport with = field("##code_find_with", "Replace with", find.replacement, false);
    // Enter counts even with no matches, unlike the button. find_and_replace then turns it into a
    // step that finds nowhere to go.
    if (with.entered) action.replace = true;
    action.close |= with.escaped;
    find.field_focused |= with.focused;
    ImGui::SameLine();
    if (hover_button("Replace", "Replace this match and go to the next", count > 0)) action.replace = true;
    ImGui::SameLine();
    if (ui::gui::button("Replace all", {.enabled = count > 0, .accessible_label = std::nullopt})) action.replace_all = true;
}

}  // namespace

// Returns byte ranges ordered by start, at most kMaxMatches of them, so a count at that limit may
// be too low. Without match_case only A to Z are treated alike; accented letters must still match
// exactly.
std::vector<Match> find_matches(std::string_view text, std::string_view query, bool match_case, bool whole_words) {
    std::vector<Match> matches;
    if (query.empty()) return matches;
    std::string folded_text, folded_query;
    if (!match_case) {
        folded_text = fold_ascii(text);
        folded_query = fold_ascii(query);
    }
    const std::string_view haystack = match_case ? text : std::string_view(folded_text);
    const std::string_view needle = match_case ? query : std::string_view(folded_query);
    // The search goes on one character after the last hit and not after its end, so matches can
    // overlap: "aa" in "aaa" gives 0 to 2 and 1 to 3. replaced_all has to allow for this.
    for (std::size_t p = haystack.find(needle); p != std::string_view::npos;
         p = haystack.find(needle, ui::gui::next_char_boundary(text, p))) {
        const std::size_t end = p + needle.size();
        if (whole_words && !whole_word_at(text, p, end)) continue;
        matches.push_back({p, end});
        if (matches.size() == kMaxMatches) break;
    }
    return matches;
}

// A selection made backwards has its ends swapped, so they are put in order first. A selection
// that covers only part of a match, or more than it, is no current match.
std::optional<std::size_t> current_match(const std::vector<Match>& matches,
                                         const std::optional<std::pair<std::size_t, std::size_t>>& selection) {
    if (!selection) return std::nullopt;
    const Match selected{std::min(selection->first, selection->second), std::max(selection->first, selection->second)};
    // Matches are ordered by start, so only those starting there can be it.
    auto it = std::ranges::lower_bound(matches, selected.start, {}, &Match::start);
    for (; it != matches.end() && it->start == selected.start; ++it)
        if (*it == selected) return std::size_t(it - matches.begin());
    return std::nullopt;
}

FindBarAction find_replace_rows(FindState& find, std::optional<std::size_t> current, std::size_t match_count) {
    FindBarAction action;
    find_bar(find, action, current, match_count);
    if (find.replace_shown) replace_bar(find, action, match_count);
    return action;
}

}  // namespace code_edit

namespace code_panel {
namespace {

using code_edit::Match;

std::vector<Match> matches_of(const FindState& find, std::string_view text) {
    return code_edit::find_matches(text, find.query, find.match_case, find.whole_words);
}

// The first match starting at or after `from`, else the first one.
const Match& first_from(const std::vector<Match>& matches, std::size_t from) {
    auto it = std::ranges::lower_bound(matches, from, {}, &Match::start);
    return it == matches.end() ? matches.front() : *it;
}

// Copies the text between matches and puts `with` in place of each one. `copied` is the end of the
// last replaced match. Replacing "aa" by "b" in "aaa" uses 0 to 2, skips the overlapping 1 to 3
// and gives "ba" with a count of 1.
std::string replaced_all(std::string_view text, const std::vector<Match>& matches, std::string_view with,
                         std::size_t& count) {
    std::string out;
    std::size_t copied = 0;
    count = 0;
    for (const Match& m : matches) {
        if (m.start < copied) continue;  // overlaps the one just replaced
        out.append(text.substr(copied, m.start - copied));
        out.append(with);
        copied = m.end;
        ++count;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

// Runs the search for one frame and returns the matches to highlight. `step` is the caller's own
// wish to move, -1 back or 1 forward, and counts only if the rows asked for no step. With no
// search open there are no matches, and a step opens the bar instead.
FindHighlights find_and_replace(Editor& editor, EditorTab& tab, ui::gui::GuiContext& gui, ui::gui::WidgetId code_id,
                                int step) {
    CodeEditState& state = editor.code_edit;
    FindHighlights shown;
    if (state.find) shown.matches = matches_of(*state.find, tab.text);
    const auto selection = code_edit::selection(gui, code_id, tab.text);
    shown.current = code_edit::current_match(shown.matches, selection);
    code_edit::FindBarAction action;
    if (state.find) action = code_edit::find_replace_rows(*state.find, shown.current, shown.matches.size());
    if (action.step == 0) action.step = step;
    // The bars run after the matches were found: a query typed this frame is searched now.
    if (action.query_changed) {
        shown.matches = matches_of(*state.find, tab.text);
        shown.current = code_edit::current_match(shown.matches, selection);
    }
    auto select = [&](const Match& m) { code_edit::select_range(state, gui, code_id, tab.text, m.start, m.end); };
    // The old offsets no longer fit once the text has changed, so the matches are computed again
    // here. state.find must be set, which holds because only the drawn rows can ask for a
    // replacement.
    auto put_text = [&](std::string text) {
        code_edit::set_text(state, gui, code_id, tab.text, std::move(text));
        tab.preview = false;
        shown.matches = matches_of(*state.find, tab.text);
    };

    // Closing goes before any other action of the frame. The empty result removes the highlights
    // at once.
    if (action.close) {
        state.find.reset();
        ui::gui::focus_text_edit(gui, code_id);
        return {};
    }
    if (action.replace_all && !tab.read_only && !shown.matches.empty()) {
        std::size_t count = 0;
        put_text(replaced_all(tab.text, shown.matches, state.find->replacement, count));
        editor.set_status(fmt::format("Replaced {}", count), false);
    } else if (action.replace && !tab.read_only) {
        // Only a selected match is replaced. Otherwise the request becomes a step forward, so a
        // first press selects a match and the second replaces it.
        if (shown.current) {
            // A copy, because put_text assigns a new list to shown.matches.
            const Match replaced = shown.matches[*shown.current];
            const std::string& with = state.find->replacement;
            std::string text = tab.text;
            text.replace(replaced.start, replaced.end - replaced.start, with);
            put_text(std::move(text));
            // The search goes on behind the inserted text: replacing "a" at 5 with "aa" continues
            // from 7, so the new text isn't picked next unless the search wraps round.
            if (!shown.matches.empty()) select(first_from(shown.matches, replaced.start + with.size()));
        } else {
            action.step = 1;
        }
    } else if (action.query_changed && !shown.matches.empty()) {
        // Starting from the selection's start keeps the place while a query is typed: with "ca"
        // selected at 10, adding "t" stays at 10 if "cat" is there.
        select(first_from(shown.matches, selection ? std::min(selection->first, selection->second) : 0));
    }

    if (action.step != 0) {
        if (shown.matches.empty()) {
            if (!state.find) state.open_find(false, std::nullopt);
        } else {
            // Read again, because the branches above may have moved the selection.
            const auto now = code_edit::selection(gui, code_id, tab.text);
            const std::size_t s = now ? std::min(now->first, now->second) : 0;
            const std::size_t e = now ? std::max(now->first, now->second) : 0;
            const bool on_match = code_edit::current_match(shown.matches, now).has_value();
            if (action.step < 0) {
                // The match before the first one starting at or after `s`. With starts 2, 8 and
                // 15, a step back from 8 gives 2, and from 2 wraps round to 15.
                auto before = std::ranges::lower_bound(shown.matches, s, {}, &Match::start);
                select(before == shown.matches.begin() ? shown.matches.back() : *(before - 1));
            } else if (on_match) {
                // Goes by the start and not the end, so an overlapping match is not skipped: in
                // "aaa", the step from 0 to 2 reaches 1 to 3.
                auto after = std::ranges::upper_bound(shown.matches, s, {}, &Match::start);
                select(after == shown.matches.end() ? shown.matches.front() : *after);
            } else {
                select(first_from(shown.matches, e));
            }
        }
    }
    // The selection may have moved since the first look, so the returned index is worked out once
    // more to fit the final matches.
    shown.current = code_edit::current_match(shown.matches, code_edit::selection(gui, code_id, tab.text));
    return shown;
}

}  // namespace code_panel
}  // namespace editor
