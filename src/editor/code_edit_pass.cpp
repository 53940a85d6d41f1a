/*
 * Applies one frame's input events at several cursors at once, ahead of the single-cursor text
 * edit. A Pass gathers the primary cursor from the text edit's state and the extra ones from
 * CodeEditState, offers the events to take() in order, then writes the cursors, an undo step and a
 * scroll request back. Events it declines stay in the frame's input for the text edit. Cursors
 * here are byte offsets while the text edit counts characters, so a conversion must use the text
 * that the offsets belong to. The functions at the end set or read the same cursor state outside a
 * pass.
 */
#include "editor/code_edit_pass.h"

#include <algorithm>

#include "editor/code_edit.h"
#include "editor/code_edit_commands.h"
#include "ui/gui/char_index.h"
#include "ui/gui/context.h"

namespace editor {

// Calling this without with_replace leaves a replace row that is already shown in place. An empty
// or multi-line initial_query, such as a selection over two lines, keeps the previous query.
void CodeEditState::open_find(bool with_replace, const std::optional<std::string>& initial_query) {
    if (!find) find = FindState{};
    if (with_replace) find->replace_shown = true;
    find->focus_request = true;
    if (initial_query && !initial_query->empty() && initial_query->find('\n') == std::string::npos)
        find->query = *initial_query;
}

namespace code_edit {
namespace {

using ui::gui::CharRange;
using ui::gui::char_index_of;

// The range's primary end is the head, the end that moves, and its secondary end is the anchor.
// The two types list them in opposite order, which is why the arguments look swapped here and in
// range_of. With "éa", character 1 is byte 2.
Cursor cursor_of(std::string_view text, const std::optional<CharRange>& range) {
    if (!range) return {};
    return {ui::gui::byte_of_char(text, range->secondary), ui::gui::byte_of_char(text, range->primary)};
}

CharRange range_of(std::string_view text, const Cursor& c) {
    return {char_index_of(text, c.head), char_index_of(text, c.anchor)};
}

bool no_modifier(const ui::gui::Modifiers& m) { return modifiers_are(m, false, false, false); }
bool shift_alone(const ui::gui::Modifiers& m) { return modifiers_are(m, false, false, true); }

// Tells press() which keys also produce a Text event. KeypadEnter lies inside the keypad range of
// the enum but types no character, so it is cut out.
bool types_a_character(ImGuiKey key) {
    return (key >= ImGuiKey_A && key <= ImGuiKey_Z) || (key >= ImGuiKey_0 && key <= ImGuiKey_9) ||
           key == ImGuiKey_Space || (key >= ImGuiKey_Apostrophe && key <= ImGuiKey_GraveAccent) ||
           (key >= ImGuiKey_Keypad0 && key <= ImGuiKey_KeypadEqual && key != ImGuiKey_KeypadEnter);
}

// Sorted by start; overlapping cursors, and two that start at one place, become one that
// keeps the earlier one's direction; the cursor holding the old primary head comes first.
void normalise(Cursors& cursors) {
    if (cursors.size() < 2) return;
    // Taken before the sort, which may move the primary away from the front.
    const std::size_t primary_head = cursors.front().head;
    std::ranges::stable_sort(cursors, {}, &Cursor::start);
    Cursors merged;
    for (const Cursor& c : cursors) {
        if (!merged.empty()) {
            Cursor& last = merged.back();
            // A selection and a caret that only touch stay apart: after [2,5), a caret at 5 is not
            // merged, but [4,7) is, giving [2,7).
            if (c.start() < last.end() || c.start() == last.start()) {
                const std::size_t start = std::min(last.start(), c.start());
                const std::size_t end = std::max(last.end(), c.end());
                last = last.backwards() ? Cursor{end, start} : Cursor{start, end};
                continue;
            }
        }
        merged.push_back(c);
    }
    auto holder = std::ranges::find_if(merged, [&](const Cursor& c) {
        return c.start() <= primary_head && primary_head <= c.end();
    });
    // Restores the rule that index 0 is the primary. With the primary at 10 and others at [2,5)
    // and [4,7), the merged list is [2,7), 10, and the rotation makes it 10, [2,7). The others
    // keep their text order.
    if (holder != merged.end()) std::rotate(merged.begin(), holder, holder + 1);
    cursors = std::move(merged);
}

// Joins in text order, not in the order the cursors were added, with one line feed between
// selections. An empty cursor adds an empty piece, so the number of separators still matches the
// number of cursors, which paste_text relies on to hand the pieces out again.
std::string joined_selections(std::string_view text, const Cursors& cursors) {
    std::string out;
    bool first = true;
    for (const SortedCursor& s : sorted_cursors(cursors)) {
        if (!first) out += '\n';
        first = false;
        out.append(text.substr(s.cursor.start(), s.cursor.end() - s.cursor.start()));
    }
    return out;
}

// Stops at the line feed of a blank line, since that is neither space nor tab, so the result
// doesn't run into the next line.
std::size_t first_non_blank(std::string_view text, std::size_t line_start) {
    std::size_t p = line_start;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    return p;
}

void move_every_cursor(std::string_view text, Cursors& cursors, ImGuiKey key, bool extend) {
    for (Cursor& c : cursors) {
        // A plain left or right arrow on a selection only collapses it to that side: [3,7) becomes
        // 3 or 7, with no further step. The other keys move from the head.
        if (!extend && !c.empty() && (key == ImGuiKey_LeftArrow || key == ImGuiKey_RightArrow)) {
            const std::size_t at = key == ImGuiKey_LeftArrow ? c.start() : c.end();
            c = {at, at};
            continue;
        }
        std::size_t head = c.head;
        switch (key) {
            case ImGuiKey_LeftArrow: head = ui::gui::previous_char_boundary(text, head); break;
            case ImGuiKey_RightArrow: head = ui::gui::next_char_boundary(text, head); break;
            // With no line to go to, up ends at the text's start and down at its end.
            case ImGuiKey_UpArrow: head = move_line_cursor(text, head, true).value_or(0); break;
            case ImGuiKey_DownArrow: head = move_line_cursor(text, head, false).value_or(text.size()); break;
            case ImGuiKey_Home: {
                const std::size_t ls = line_start_of(text, head);
                const std::size_t indent_end = first_non_blank(text, ls);
                // Home toggles. On a line starting at 0 with four spaces of indent, a head at 9
                // goes to 4, the next press to 0, and the one after that to 4 again.
                head = head == indent_end ? ls : indent_end;
                break;
            }
            case ImGuiKey_End: head = line_end_of(text, head); break;
            default: break;
        }
        c.head = head;
        if (!extend) c.anchor = head;
    }
}

bool delete_at_every_cursor(std::string& text, Cursors& cursors, bool backwards) {
    const std::string_view old = text;  // read before the rebuild replaces it
    // A selection is removed as it is and no neighbouring character goes with it. An empty cursor
    // removes one whole character, found by its boundary, so a multi-byte character isn't cut in
    // half.
    return replace_ranges(text, cursors, [&](const Cursor& c, std::size_t) {
        if (!c.empty()) return Replacement{c.start(), c.end(), "", 0};
        if (backwards) return Replacement{ui::gui::previous_char_boundary(old, c.head), c.head, "", 0};
        return Replacement{c.head, ui::gui::next_char_boundary(old, c.head), "", 0};
    });
}

// The work of one frame: code_editor builds a new Pass each time, so only what run() writes to the
// state and the text edit carries over. cursors_ has the primary at index 0. old_text_ and
// old_primary_ belong together as the undo step. acted_ means an event was taken, changed_ that
// the text differs: copying at several cursors sets only the first.
class Pass {
public:
    Pass(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string& text,
         std::optional<std::string_view> prefix, bool read_only)
        : state_(state), gui_(gui), id_(id), text_(text), prefix_(prefix), read_only_(read_only) {}

    bool run() {
        ui::gui::TextEditState& edit = ui::gui::text_edit_state(gui_, id_);
        // Stored offsets refer to the text of the edit that owned them, so they are dropped when
        // another edit gets the focus.
        if (state_.owner != id_) {
            state_.extra_cursors.clear();
            state_.owner = id_;
        }
        cursors_.push_back(cursor_of(text_, edit.cursor));
        for (const auto& [anchor, head] : state_.extra_cursors) cursors_.push_back({anchor, head});
        // Only the extras are checked against the current text, which may have changed since last
        // frame. The primary is kept out of the check so that it stays at index 0.
        Cursors extras(cursors_.begin() + 1, cursors_.end());
        retain_valid_cursors(extras, text_);
        cursors_.resize(1);
        cursors_.insert(cursors_.end(), extras.begin(), extras.end());
        const bool several_at_start = cursors_.size() >= 2;
        old_primary_ = cursors_.front();

        std::vector<ui::gui::GuiInputEvent>& events = gui_.frame_input();
        std::vector<bool> handled(events.size(), false);
        // The text edit applies what the pass leaves after the pass has run, so in one frame
        // only one of them acts: the first event for the other one waits for the next frame,
        // with everything after it. A slow frame's typing thus keeps its order.
        bool left_to_edit = false;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Copied before take(), which may already change cursors, state and text. A switch
            // needs an earlier event on either side, so the first event needs no copy and *undo is
            // filled whenever switches is true.
            const std::optional<Undo> undo = acted_ || left_to_edit ? std::optional(undo_point()) : std::nullopt;
            const bool taken = take(events[i]);
            // With one cursor, a typed "a" is left to the text edit. If a line command follows in
            // the same frame, it is undone and held, because the text it worked on doesn't have
            // the "a" yet.
            const bool switches = taken ? left_to_edit : acted_ && ui::gui::text_edit_uses(events[i]);
            if (switches) {
                restore(*undo);
                gui_.hold_input_from(i);
                break;
            }
            if (taken) {
                handled[i] = true;
                acted_ = true;
                // Done after every taken event, so the next one doesn't edit two overlapping
                // ranges.
                normalise(cursors_);
            } else if (ui::gui::text_edit_uses(events[i])) {
                left_to_edit = true;
            }
        }

        if (!acted_) {
            // press() may reduce the cursors to one and still decline the key. The extras must
            // then go from the state too, or they would return next frame.
            if (several_at_start && cursors_.size() == 1) state_.extra_cursors.clear();
            return false;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < events.size(); ++i)
            if (!handled[i]) events[kept++] = std::move(events[i]);
        events.resize(kept);
        // The old primary is converted against the old text, since its offsets mean nothing in the
        // new one. The braces evaluate left to right, so the range is ready before the text is
        // moved out. All events taken in a frame share this one undo step.
        if (changed_) edit.undo.add_undo({range_of(*old_text_, old_primary_), std::move(*old_text_)});
        edit.cursor = range_of(text_, cursors_.front());
        state_.extra_cursors.clear();
        for (std::size_t i = 1; i < cursors_.size(); ++i)
            state_.extra_cursors.emplace_back(cursors_[i].anchor, cursors_[i].head);
        state_.scroll_request = {true, cursors_.front().head};
        return changed_;
    }

private:
    // What taking one event may change, so that an event taken out of order is given back.
    // The text is the one from before the pass: no event was taken when one is given back.
    struct Undo {
        Cursors cursors;
        CodeEditState state;
        bool changed;
    };
    Undo undo_point() const { return {cursors_, state_, changed_}; }
    void restore(const Undo& undo) {
        if (old_text_ && !acted_) text_ = *old_text_;
        cursors_ = undo.cursors;
        state_ = undo.state;
        changed_ = undo.changed;
    }

    bool several() const { return cursors_.size() >= 2; }

    // The text from before the pass, for its undo point: copied once, before the first edit.
    void keep_old_text() {
        if (!old_text_) old_text_ = text_;
    }

    // True when the pass handles the event.
    bool take(const ui::gui::GuiInputEvent& event) {
        // With one cursor both are left to the text edit. On read-only text a cut at several
        // cursors still copies, and it counts as handled though nothing is removed.
        if (std::holds_alternative<ui::gui::input::Copy>(event) || std::holds_alternative<ui::gui::input::Cut>(event)) {
            if (!several()) return false;
            gui_.copy_text(joined_selections(text_, cursors_));
            if (std::holds_alternative<ui::gui::input::Cut>(event) && !read_only_) {
                keep_old_text();
                changed_ |= replace_ranges(text_, cursors_, [](const Cursor& c, std::size_t) {
                    return Replacement{c.start(), c.end(), "", 0};
                });
            }
            return true;
        }
        if (const auto* paste = std::get_if<ui::gui::input::Paste>(&event)) {
            // Once the pass has acted in this frame it also takes a paste for a single cursor,
            // which would otherwise wait for the next frame. Typed text below follows the same
            // rule, and a closing bracket goes through type_text even with one cursor.
            if (read_only_ || (!several() && !acted_)) return false;
            keep_old_text();
            paste_text(paste->text);
            return true;
        }
        if (const auto* typed = std::get_if<ui::gui::input::Text>(&event)) {
            if (read_only_) return false;
            const bool bracket = typed->text == ")" || typed->text == "]" || typed->text == "}";
            if (!several() && !acted_ && !bracket) return false;
            keep_old_text();
            changed_ |= type_text(text_, cursors_, typed->text);
            return true;
        }
        if (const auto* key = std::get_if<ui::gui::input::Key>(&event)) return key->pressed && press(*key);
        return false;
    }

    void paste_text(const std::string& pasted) {
        const std::vector<std::string_view> pieces = base_split(pasted);
        // Three copied lines pasted at three cursors give one line to each. If the counts differ,
        // the whole pasted text goes to type_text instead.
        if (several() && pieces.size() == cursors_.size()) {
            changed_ |= replace_ranges(text_, cursors_, [&](const Cursor& c, std::size_t order) {
                return Replacement{c.start(), c.end(), std::string(pieces[order]), pieces[order].size()};
            });
            return;
        }
        changed_ |= type_text(text_, cursors_, pasted);
    }

    // Keeps empty pieces: "a\n" gives "a" and "", and an empty text gives one empty piece. The
    // pieces are views into the argument, which must outlive them.
    static std::vector<std::string_view> base_split(std::string_view text) {
        std::vector<std::string_view> pieces;
        std::size_t from = 0;
        for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', from)) {
            pieces.push_back(text.substr(from, lf - from));
            from = lf + 1;
        }
        pieces.push_back(text.substr(from));
        return pieces;
    }

    bool press(const ui::gui::input::Key& key) {
        if (!read_only_) keep_old_text();  // a command may edit; navigation keys pay one copy
        CommandTarget target{text_, cursors_, state_, prefix_, read_only_, false};
        // Line commands come first and work with a single cursor too. What they decline is handled
        // here only when there are several.
        if (line_command(target, key.key, key.modifiers)) {
            changed_ |= target.changed;
            return true;
        }
        if (!several()) return false;
        const ui::gui::Modifiers& m = key.modifiers;
        switch (key.key) {
            case ImGuiKey_LeftArrow:
            case ImGuiKey_RightArrow:
            case ImGuiKey_UpArrow:
            case ImGuiKey_DownArrow:
            case ImGuiKey_Home:
            case ImGuiKey_End:
                if (!no_modifier(m) && !shift_alone(m)) break;
                move_every_cursor(text_, cursors_, key.key, m.shift);
                return true;
            case ImGuiKey_Backspace:
            case ImGuiKey_Delete:
                if (!no_modifier(m) || read_only_) break;
                changed_ |= delete_at_every_cursor(text_, cursors_, key.key == ImGuiKey_Backspace);
                return true;
            default:
                if (m.command || m.ctrl) {
                    const bool clipboard_key = key.key == ImGuiKey_A || key.key == ImGuiKey_C ||
                                               key.key == ImGuiKey_V || key.key == ImGuiKey_X;
                    // The extra cursors must survive these key presses, because the copy, cut or
                    // paste arrives as an event of its own and is applied at all of them. The same
                    // holds for character keys below, whose text comes as a Text event.
                    if (clipboard_key) return false;
                } else if (types_a_character(key.key) && !m.alt && !m.mac_cmd) {
                    return false;
                }
                break;
        }
        // Any other key is meant for the text edit, which knows one cursor, so only the primary
        // stays.
        cursors_.resize(1);
        return false;
    }

    CodeEditState& state_;
    ui::gui::GuiContext& gui_;
    ui::gui::WidgetId id_;
    std::string& text_;
    std::optional<std::string_view> prefix_;
    bool read_only_;
    Cursors cursors_;
    Cursor old_primary_;
    std::optional<std::string> old_text_;
    bool acted_ = false;
    bool changed_ = false;
};

}  // namespace

bool code_editor(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string& text,
                 std::optional<std::string_view> comment_prefix, bool read_only) {
    return Pass(state, gui, id, text, comment_prefix, read_only).run();
}

void set_text(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string& text,
              std::string new_text) {
    if (new_text == text) return;
    ui::gui::TextEditState& edit = ui::gui::text_edit_state(gui, id);
    const Cursor caret = cursor_of(text, edit.cursor);
    // The caret is kept by line number, counted as the line feeds before its head in the old text,
    // so this must run before the text is replaced.
    const std::size_t line = std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(caret.head), '\n'));
    edit.undo.add_undo({edit.cursor.value_or(CharRange{}), text});
    text = std::move(new_text);
    std::size_t at = 0;
    for (std::size_t n = 0; n < line; ++n) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) {
            // The new text has fewer lines than the caret's line number, so the caret goes to the
            // very start. From the third line, a new text "a\nb" gives 0.
            at = 0;
            break;
        }
        at = lf + 1;
    }
    const std::size_t index = char_index_of(text, at);
    edit.cursor = CharRange{index, index};
    state.extra_cursors.clear();
}

void select_range(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string_view text,
                  std::size_t anchor, std::size_t head) {
    // Offsets past the end are clamped, so a range found in a longer text still gives a valid
    // cursor.
    anchor = std::min(anchor, text.size());
    head = std::min(head, text.size());
    ui::gui::TextEditState& edit = ui::gui::text_edit_state(gui, id);
    edit.cursor = CharRange{char_index_of(text, head), char_index_of(text, anchor)};
    state.extra_cursors.clear();
    state.scroll_request = {true, head};
}

std::optional<std::pair<std::size_t, std::size_t>> selection(ui::gui::GuiContext& gui, ui::gui::WidgetId id,
                                                             std::string_view text) {
    const ui::gui::TextEditState& edit = ui::gui::text_edit_state(gui, id);
    if (!edit.cursor) return std::nullopt;
    const Cursor c = cursor_of(text, edit.cursor);
    // Keeps the direction: for a selection made backwards the first value is the larger one.
    return std::pair{c.anchor, c.head};
}

}  // namespace code_edit
}  // namespace editor
