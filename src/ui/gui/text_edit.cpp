/*
 * Lays out, edits and draws text fields in a Dear ImGui window, handling caret, selection,
 * scrolling and input itself instead of using the toolkit's own text input. Each text_edit call
 * wraps the caller's string in an EditFrame, which works in byte offsets, and stores the resulting
 * cursor in TextEditState as character indices for the next frame. What outlives a frame sits in
 * one TextEditMemory attached to the GUI context: states and layouts by widget id, plus the focus,
 * drags and Tab order that the edits share. Within a call the order matters: layout, pointer,
 * keys, a second layout if the text changed, then scrolling, undo and painting.
 */
#include "ui/gui/text_edit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/gui/char_index.h"
#include "ui/gui/context.h"

namespace ui::gui {
namespace {

// Space in points between the frame and the text on each side, so the text gets the frame's size
// less twice this.
constexpr float kPadding = 4;

// What the last frame laid out for an edit, kept while the layouter hands out the same job.
struct CachedLayout {
    // Compared by pointer in relayout, not by content: the same job at the same width means the
    // galley below still fits the text.
    std::shared_ptr<const LayoutJob> job;
    float wrap_width = -1;
    std::shared_ptr<const Galley> galley;
    // The character index at which each row of the galley begins. adopt replaces it together with
    // the galley, and the two must always match.
    std::shared_ptr<const std::vector<std::size_t>> row_starts;
};

// Entries appear on first use and nothing here erases them. text_edit holds references into both
// maps during a call, which works because an unordered_map keeps its elements in place when it
// grows.
struct TextEditMemory {
    std::unordered_map<WidgetId, TextEditState> states;
    std::unordered_map<WidgetId, CachedLayout> layouts;
    std::optional<WidgetId> focused;
    std::optional<WidgetId> dragging;
    bool dragging_by_chars = true;  // false after a double or triple click: its selection stays
    std::optional<WidgetId> dragging_bar;
    float bar_grab = 0;  // where in the thumb the pointer holds it
    std::string composition;  // the input method's text in progress, drawn at the caret
    // The interactive edits in the order they were drawn: the last frame's, which Tab walks,
    // and the current frame's so far.
    std::vector<WidgetId> tab_order, drawn;
    // The toolkit's frame count when `drawn` was last handed over to `tab_order`; -1 before the
    // first edit.
    int drawn_frame = -1;
    int tabbed_frame = -1;  // when Tab last moved the focus, and to which edit
    std::optional<WidgetId> tabbed_to;
};

// Only the address serves as the key for the context's attachment; the value is never read.
const char kMemoryKey = 0;

// Creates the memory on first use. The slot is a shared_ptr<void>, but it is made from a
// shared_ptr<TextEditMemory>, so it still destroys the right type; the cast back relies on this
// key being used for nothing else.
TextEditMemory& memory(GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kMemoryKey);
    if (!slot) slot = std::make_shared<TextEditMemory>();
    return *static_cast<TextEditMemory*>(slot.get());
}

// Folds the 64-bit id into the toolkit's 32 bits by xoring its halves. Dear ImGui takes 0 as "no
// item", so an id whose halves are equal, such as 0x0000000500000005, becomes 1 instead of 0.
ImGuiID toolkit_id(WidgetId id) {
    const auto folded = static_cast<ImGuiID>(id ^ (id >> 32));
    return folded == 0 ? 1 : folded;
}

// Bytes with the high bit set count as word bytes, so a multi-byte UTF-8 character is never split:
// the "é" bytes C3 A9 both pass. Loops can therefore test the last byte of a character as well as
// its first. Punctuation outside ASCII counts as part of a word too.
bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// The edit after (or before) `id` in the last frame's drawing order, wrapping around.
std::optional<WidgetId> neighbour_edit(const TextEditMemory& mem, WidgetId id, bool backwards) {
    // An edit that was not drawn last frame has no neighbour, and the focus then stays put. Adding
    // n before subtracting 1 keeps the unsigned sum from wrapping below zero: with three edits,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2. A lone edit is its own neighbour.
    const auto found = std::ranges::find(mem.tab_order, id);
    if (found == mem.tab_order.end()) return std::nullopt;
    const std::size_t n = mem.tab_order.size(), at = std::size_t(found - mem.tab_order.begin());
    return mem.tab_order[backwards ? (at + n - 1) % n : (at + 1) % n];
}

// The edit's own vertical scroll bar, shown while its text is taller than its view.
struct ScrollBar {
    // Screen coordinates, like the frame they are taken from.
    float left, right, top, bottom;  // the track
    float thumb_top, thumb_length;
    float max_scroll;

    // Text at most half a point taller than the view gets no bar, so max_scroll is above zero
    // wherever it divides. For a frame 108 high with 400 of text in a view of 100, the track is
    // 104, the thumb 100 / 400 * 104 = 26, and a scroll of 150 out of 300 puts the thumb 39 below
    // the track's top.
    static std::optional<ScrollBar> of(const ImRect& frame, float content_height, float view_height, float scroll) {
        if (content_height <= view_height + 0.5f) return std::nullopt;
        ScrollBar bar{frame.Max.x - 8, frame.Max.x - 2, frame.Min.y + 2, frame.Max.y - 2, 0, 0, content_height - view_height};
        const float track = std::max(bar.bottom - bar.top, 1.0f);
        // At least 16 points, so that long text still leaves a thumb to grab, but never longer
        // than the track of a very low edit.
        bar.thumb_length = std::min(std::max(view_height / content_height * track, 16.0f), track);
        bar.thumb_top = bar.top + std::clamp(scroll / bar.max_scroll, 0.0f, 1.0f) * (track - bar.thumb_length);
        return bar;
    }
    // The hit area is 2 points wider than the track on both sides, which takes it to the frame's
    // right edge.
    bool contains(ImVec2 p) const { return p.x >= left - 2 && p.x <= right + 2 && p.y >= top && p.y <= bottom; }
    bool on_thumb(float y) const { return y >= thumb_top && y <= thumb_top + thumb_length; }
    // The scroll offset that puts the thumb's top at `thumb_at`.
    float scroll_for(float thumb_at) const {
        // The inverse of thumb_top in `of`: with a track of 104 and a thumb of 26 the room is 78,
        // so a thumb 39 below the top gives 39 / 78 * 300 = 150. When the thumb fills the track
        // there is no room to divide by and the offset is 0.
        const float room = bottom - top - thumb_length;
        return room > 0 ? std::clamp((thumb_at - top) / room, 0.0f, 1.0f) * max_scroll : 0.0f;
    }
};

// One edit's frame: the text, its layout and the cursor in bytes while events are applied.
class EditFrame {
public:
    // Keeps references to all its arguments but the width, so it must not outlive the call that
    // made it. The layout comes first because byte_of reads its rows; an edit without a stored
    // cursor starts at character 0.
    EditFrame(std::string& text, const TextEditOptions& options, TextEditState& state, CachedLayout& cache,
              float wrap_width)
        : text_(text), options_(options), state_(state), cache_(cache), wrap_(wrap_width) {
        relayout();
        const CharRange range = state_.cursor.value_or(CharRange{});
        head_ = byte_of(range.primary);
        anchor_ = byte_of(range.secondary);
    }

    const Galley& galley() const { return *cache_.galley; }
    const std::vector<std::size_t>& starts() const { return *cache_.row_starts; }
    bool changed() const { return changed_; }
    bool moved() const { return moved_; }

    // Asks the layouter once a frame, and again only after an edit.
    void relayout() {
        // Later calls in the frame cost nothing until replace_selection or undo_or_redo marks the
        // text dirty.
        if (asked_ && !dirty_) return;
        asked_ = true;
        if (!dirty_ && cache_.galley) {
            // The layouter decides whether the text's job is still the same one.
            const TextEditLayout layout = options_.layouter(text_, wrap_);
            // Same job and width: the cached galley is kept and the text is not laid out again.
            if (layout.job == cache_.job && layout.wrap_width == cache_.wrap_width) return;
            adopt(layout);
            return;
        }
        // Reached when there is no galley yet or the text was edited; the new layout is taken
        // without comparing.
        adopt(options_.layouter(text_, wrap_));
        dirty_ = false;
    }

    // Turns a character index into a byte offset by counting from the start of its row instead of
    // from the start of the text. If a row begins at byte 7 and character 6, index 7 is one
    // character on from byte 7. It reads the current rows, so after an edit relayout must run
    // first, as set_cursor_chars and vertical see to.
    std::size_t byte_of(std::size_t index) const {
        const std::size_t r = row_of_char(starts(), index);
        const auto& rows = galley().rows;
        if (rows.empty()) return byte_of_char(text_, index);
        return byte_of_char(text_, index - starts()[r], std::min(rows[r].begin, text_.size()));
    }
    std::size_t char_of(std::size_t byte) {
        if (dirty_) relayout();
        return char_index_of(text_, byte);
    }

    // Moves the caret; unless the selection is being extended, the anchor follows and the
    // selection collapses. Setting moved_ makes text_edit store the cursor and scroll it into
    // view, even if it lands where it was.
    void place(std::size_t head, bool extend) {
        head_ = std::min(head, text_.size());
        if (!extend) anchor_ = head_;
        moved_ = true;
    }
    // A double click selects the word at `byte` (or the one character there that is no word's;
    // past a line's end the word before), a triple click its whole line.
    void select_around(std::size_t byte, int clicks) {
        // The anchor goes to the start and the head to the end. A double click at byte 3 of "foo"
        // is past the end, so it steps back to byte 2 and selects 0 to 3. At byte 3 of "foo bar"
        // it is on the space and selects just that, 3 to 4.
        byte = std::min(byte, text_.size());
        std::size_t begin = byte, end = byte;
        if (clicks >= 3) {
            const std::size_t lf = std::string_view(text_).substr(0, byte).rfind('\n');
            begin = lf == std::string_view::npos ? 0 : lf + 1;
            // The line feed is left out. In "ab\ncd" a triple click at byte 4 finds the feed at 2
            // and selects 3 to 5; on the last line find returns npos, which min turns into the
            // text's size.
            end = std::min(text_.find('\n', byte), text_.size());
        } else {
            // Past a line's end the click is on its last word.
            if ((byte == text_.size() || text_[byte] == '\n') && byte > 0 && is_word_byte(text_[byte - 1]))
                byte = previous_char_boundary(text_, byte);
            if (byte < text_.size() && is_word_byte(text_[byte])) {
                begin = byte;
                while (begin > 0 && is_word_byte(text_[begin - 1])) begin = previous_char_boundary(text_, begin);
                // `byte` is on a word byte here, so word_right has nothing to skip and stops at
                // this word's end.
                end = word_right(byte);
            } else if (byte < text_.size()) {
                end = next_char_boundary(text_, byte);
            }
        }
        anchor_ = begin;
        head_ = end;
        moved_ = true;
    }

    void set_cursor_chars(const CharRange& range) {
        // The indices refer to the text as it is now, so the rows must be brought up to date
        // before byte_of looks them up.
        if (dirty_) relayout();
        head_ = byte_of(range.primary);
        anchor_ = byte_of(range.secondary);
        moved_ = true;
    }

    // Applies one event to the text or the cursor. The offsets are updated at once, so several
    // events in one frame build on each other; view_height matters only to the page keys.
    void handle(const GuiInputEvent& event, GuiContext& gui, float view_height) {
        if (const auto* t = std::get_if<input::Text>(&event)) {
            // Committed text ends the composition; otherwise the unfinished text would still be
            // drawn at the caret.
            memory(gui).composition.clear();
            replace_selection(t->text);
        } else if (const auto* p = std::get_if<input::Paste>(&event)) {
            replace_selection(p->text);
        } else if (const auto* c = std::get_if<input::Composition>(&event)) {
            memory(gui).composition = c->text;
        } else if (std::holds_alternative<input::Copy>(event) || std::holds_alternative<input::Cut>(event)) {
            // With nothing selected, the clipboard keeps what it had.
            if (anchor_ == head_) return;
            const std::size_t a = std::min(anchor_, head_), b = std::max(anchor_, head_);
            gui.copy_text(text_.substr(a, b - a));
            if (std::holds_alternative<input::Cut>(event)) replace_selection("");
        } else if (const auto* k = std::get_if<input::Key>(&event)) {
            if (k->pressed) key(*k, gui, view_height);
        }
    }

private:
    // Makes a new galley rather than changing the old one, since an earlier TextEditResponse may
    // still share it. A null job gives an empty galley, which is why the users of the rows check
    // for none.
    void adopt(const TextEditLayout& layout) {
        cache_.job = layout.job;
        cache_.wrap_width = layout.wrap_width;
        auto galley = std::make_shared<Galley>(layout.job ? gui::layout(*layout.job, layout.wrap_width) : Galley{});
        // Must come before the next line, which moves `galley` away and leaves it null.
        cache_.row_starts = std::make_shared<const std::vector<std::size_t>>(row_char_starts(galley->rows));
        cache_.galley = std::move(galley);
    }

    // Typing, pasting, cutting and deleting all end here. It replaces the bytes between anchor and
    // head and puts the caret after the new text: "X" over bytes 1 to 3 of "hello" gives "hXlo"
    // with the caret at 2. Nothing selected and nothing to insert leaves the edit unchanged and
    // unmarked.
    void replace_selection(std::string_view with) {
        const std::size_t a = std::min(anchor_, head_), b = std::max(anchor_, head_);
        if (a == b && with.empty()) return;
        text_.replace(a, b - a, with);
        head_ = anchor_ = a + with.size();
        changed_ = moved_ = dirty_ = true;
    }

    // Skips what is no word, then the word, so it lands on a word's start: in "foo, bar" from 5 it
    // goes to 0. Line feeds are skipped like other separators, so it crosses lines.
    std::size_t word_left(std::size_t pos) const {
        while (pos > 0 && !is_word_byte(text_[pos - 1])) pos = previous_char_boundary(text_, pos);
        while (pos > 0 && is_word_byte(text_[pos - 1])) pos = previous_char_boundary(text_, pos);
        return pos;
    }
    // The mirror of word_left, landing on a word's end: in "foo, bar" from 3 it skips to 5 and
    // stops at 8.
    std::size_t word_right(std::size_t pos) const {
        while (pos < text_.size() && !is_word_byte(text_[pos])) pos = next_char_boundary(text_, pos);
        while (pos < text_.size() && is_word_byte(text_[pos])) pos = next_char_boundary(text_, pos);
        return pos;
    }

    // The caret `rows` rows up (negative) or down, at the same x.
    std::size_t vertical(std::size_t from, int rows_moved) {
        // A key earlier in the same frame may have changed the text, and the rows must match it.
        if (dirty_) relayout();
        const auto& rows = galley().rows;
        if (rows.empty()) return from;
        const std::size_t index = char_index_of(text_, from);
        const Rect caret = cursor_rect(rows, starts(), index);
        // Signed, so that moving above the first row shows as a negative number. That goes to the
        // start of the text, and moving below the last row goes to its end.
        const long row = long(row_of_char(starts(), index)) + rows_moved;
        if (row < 0) return 0;
        if (row >= long(rows.size())) return text_.size();
        const Galley::Row& target = rows[std::size_t(row)];
        // Aims at the middle of the target row, so that the hit test cannot fall on a neighbouring
        // row.
        return byte_of(char_at(rows, starts(), caret.min_x, target.top + target.height / 2));
    }

    void key(const input::Key& k, GuiContext& gui, float view_height) {
        const Modifiers& m = k.modifiers;
        // Command and Ctrl count as the same key in all the shortcuts below.
        const bool command = m.command || m.ctrl;
        const bool shift = m.shift;
        const std::size_t a = std::min(anchor_, head_), b = std::max(anchor_, head_);
        switch (k.key) {
            case ImGuiKey_LeftArrow:
                // Without Shift, an arrow first collapses a selection to its edge on that side,
                // without a further step: Left on 2 to 5 goes to 2, Right to 5.
                if (a != b && !shift) return place(a, false);
                return place(command ? word_left(head_) : previous_char_boundary(text_, head_), shift);
            case ImGuiKey_RightArrow:
                if (a != b && !shift) return place(b, false);
                return place(command ? word_right(head_) : next_char_boundary(text_, head_), shift);
            case ImGuiKey_UpArrow: return place(vertical(head_, -1), shift);
            case ImGuiKey_DownArrow: return place(vertical(head_, 1), shift);
            case ImGuiKey_PageUp:
            case ImGuiKey_PageDown: {
                // Judges a page by the first row's height: a view of 200 with rows of 16 moves 12
                // rows. The fallback and the minimum of 1 avoid dividing by zero, and a page is at
                // least one row.
                const float row_height = galley().rows.empty() ? 13.0f : std::max(galley().rows[0].height, 1.0f);
                const int page = std::max(1, int(view_height / row_height));
                return place(vertical(head_, k.key == ImGuiKey_PageUp ? -page : page), shift);
            }
            case ImGuiKey_Home: {
                // Searches before the caret only, so a line feed right at the caret does not
                // count. Home and End go by the text's lines, not by wrapped rows.
                const std::size_t lf = std::string_view(text_).substr(0, head_).rfind('\n');
                return place(command ? 0 : lf == std::string_view::npos ? 0 : lf + 1, shift);
            }
            case ImGuiKey_End: {
                const std::size_t lf = text_.find('\n', head_);
                return place(command || lf == std::string::npos ? text_.size() : lf, shift);
            }
            case ImGuiKey_Backspace:
                // With nothing selected, the anchor is moved to span what is to go, and
                // replace_selection deletes it like any selection. Delete does the same to the
                // right.
                if (a == b) anchor_ = command ? word_left(head_) : previous_char_boundary(text_, head_);
                return replace_selection("");
            case ImGuiKey_Delete:
                if (a == b) anchor_ = command ? word_right(head_) : next_char_boundary(text_, head_);
                return replace_selection("");
            case ImGuiKey_Enter:
            case ImGuiKey_KeypadEnter: return replace_selection("\n");
            case ImGuiKey_Tab:
                if (command) return;
                // A code edit keeps Tab for the text, so Tab does not leave it; likewise Escape
                // keeps its focus below.
                if (options_.code) return replace_selection("\t");
                // As in any form: the next field, Shift+Tab the one before.
                if (const auto next = neighbour_edit(memory(gui), options_.id, shift)) memory(gui).focused = next;
                return;
            case ImGuiKey_Escape:
                if (!options_.code) memory(gui).focused.reset();
                return;
            case ImGuiKey_A:
                // Without Command or Ctrl the key does nothing here, as typed letters arrive as
                // Text events. The same goes for Z and Y.
                if (command) {
                    anchor_ = 0;
                    head_ = text_.size();
                    moved_ = true;
                }
                return;
            case ImGuiKey_Z:
            case ImGuiKey_Y:
                if (!command) return;
                // Y redoes, and so does Z with Shift; plain Z undoes.
                return undo_or_redo(k.key == ImGuiKey_Y || shift);
            default: return;
        }
    }

    void undo_or_redo(bool redo) {
        const CharRange now{char_of(head_), char_of(anchor_)};
        const std::optional<UndoPoint> point = redo ? state_.undo.redo(now, text_) : state_.undo.undo(now, text_);
        if (!point) return;
        // The order matters: with the old text replaced and marked dirty, set_cursor_chars lays
        // out the restored text before it turns the point's character range into bytes.
        text_ = point->text;
        changed_ = dirty_ = true;
        set_cursor_chars(point->range);
    }

    std::string& text_;
    const TextEditOptions& options_;
    TextEditState& state_;
    CachedLayout& cache_;
    float wrap_;
    // Byte offsets into text_: the head is the caret, the anchor the selection's fixed end, and
    // equal values mean no selection. Either may come first, hence the min and max where a range
    // is needed.
    std::size_t head_ = 0, anchor_ = 0;
    // changed_: the text was edited. moved_: the cursor must be stored. dirty_: the layout lags
    // behind the text. asked_: the layouter was consulted this frame.
    bool changed_ = false, moved_ = false, dirty_ = false, asked_ = false;

public:
    std::size_t head() const { return head_; }
    std::size_t anchor() const { return anchor_; }
};

// Scrolls just far enough to show the caret, which is in the galley's coordinates: with a view 100
// high at scroll 0, a caret ending at 130 gives 30. Going left keeps 8 points of text before it,
// going right 2 points after it. text_edit limits the result to the text's size afterwards.
void keep_in_view(TextEditState& state, const Rect& caret, float width, float height) {
    if (caret.min_y < state.scroll_y) state.scroll_y = caret.min_y;
    if (caret.max_y > state.scroll_y + height) state.scroll_y = caret.max_y - height;
    if (caret.min_x < state.scroll_x) state.scroll_x = std::max(0.0f, caret.min_x - 8);
    if (caret.max_x + 2 > state.scroll_x + width) state.scroll_x = caret.max_x + 2 - width;
}

}  // namespace

WidgetId widget_id(std::string_view name, std::string_view key) {
    // FNV-1a over both parts, with a separator so ("ab", "c") and ("a", "bc") differ.
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto feed = [&](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
        // The byte 0xFF never occurs in UTF-8, so no part can contain the separator.
        h = (h ^ 0xFF) * 0x100000001b3ull;
    };
    feed(name);
    feed(key);
    return h;
}

// Makes an empty state if the edit has not been drawn yet, so a caller can set its cursor or
// scroll beforehand.
TextEditState& text_edit_state(GuiContext& gui, WidgetId id) { return memory(gui).states[id]; }

// The cast is needed because memory creates its slot on first use.
std::optional<WidgetId> focused_text_edit(const GuiContext& gui) {
    return memory(const_cast<GuiContext&>(gui)).focused;
}

// Only records the wish; the edit takes the toolkit's active id when text_edit next draws it as
// interactive.
void focus_text_edit(GuiContext& gui, WidgetId id) {
    memory(gui).focused = id;
    // It may have been drawn without the focus this frame: the keys typed before the next frame
    // still come with their text.
    gui.toolkit()->WantTextInputNextFrame = 1;
}

// Must be kept in step with EditFrame::handle and key: an event they act on but that is not named
// here would not make wait_for_edits_before wait. A, Z and Y count only with Command or Ctrl, as
// in key.
bool text_edit_uses(const GuiInputEvent& event) {
    const auto* k = std::get_if<input::Key>(&event);
    if (!k) {
        return std::holds_alternative<input::Text>(event) || std::holds_alternative<input::Paste>(event) ||
               std::holds_alternative<input::Composition>(event) || std::holds_alternative<input::Copy>(event) ||
               std::holds_alternative<input::Cut>(event);
    }
    if (!k->pressed) return false;
    switch (k->key) {
        case ImGuiKey_LeftArrow: case ImGuiKey_RightArrow: case ImGuiKey_UpArrow: case ImGuiKey_DownArrow:
        case ImGuiKey_PageUp: case ImGuiKey_PageDown: case ImGuiKey_Home: case ImGuiKey_End:
        case ImGuiKey_Backspace: case ImGuiKey_Delete: case ImGuiKey_Enter: case ImGuiKey_KeypadEnter:
        case ImGuiKey_Tab: case ImGuiKey_Escape: return true;
        case ImGuiKey_A: case ImGuiKey_Z: case ImGuiKey_Y: return k->modifiers.command || k->modifiers.ctrl;
        default: return false;
    }
}

// Looks only at events before `index`: with Text, Key, Paste and index 2, the Paste is not
// considered. An index past the end means all of them. If an edit would use one, the input from
// `index` on is held and the caller is told to wait.
bool wait_for_edits_before(GuiContext& gui, std::size_t index) {
    const std::vector<GuiInputEvent>& events = gui.frame_input();
    if (!std::any_of(events.begin(), events.begin() + std::ptrdiff_t(std::min(index, events.size())), text_edit_uses))
        return false;
    gui.hold_input_from(index);
    return true;
}

// Runs one edit for this frame and changes `text` in place. It must be called inside a toolkit
// window, with an id that no other edit shares, because cursor, layout, focus and drags are all
// found by it.
TextEditResponse text_edit(std::string& text, const TextEditOptions& options) {
    GuiContext& gui = GuiContext::current();
    TextEditMemory& mem = memory(gui);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID tid = toolkit_id(options.id);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // A width or height of zero or less takes what is left of the region, but at least 1 point.
    ImVec2 size{options.width > 0 ? options.width : std::max(avail.x, 1.0f),
                options.height > 0 ? options.height : std::max(avail.y, 1.0f)};
    TextEditState& state = mem.states[options.id];
    // The wrap width comes from the size before growing, so a grown edit does not wrap differently
    // from what made it grow.
    EditFrame edit(text, options, state, mem.layouts[options.id], size.x - 2 * kPadding);
    if (options.grow) {
        // The extra 4 points leave room for the caret after the longest row; the limit on scroll_x
        // below allows for the same 4.
        size.x = std::max(size.x, edit.galley().width + 2 * kPadding + 4);
        size.y = std::max(size.y, edit.galley().height + 2 * kPadding);
    }
    const float inner_w = size.x - 2 * kPadding, inner_h = size.y - 2 * kPadding;
    const ImVec2 at = window->DC.CursorPos;
    const ImRect frame(at, {at.x + size.x, at.y + size.y});
    ImGui::ItemSize(frame);
    // False when the frame is clipped away. Only the painting is skipped then: a focused edit
    // scrolled out of sight still takes keys.
    const bool visible = ImGui::ItemAdd(frame, tid);
    TextEditResponse response;
    response.rect = {frame.Min.x, frame.Min.y, frame.Max.x, frame.Max.y};
    response.hovered = ImGui::ItemHoverable(frame, tid, 0);

    ImGuiIO& io = g.IO;
    // Where the galley's top left falls on screen. It is called anew at each use because scroll
    // offsets change during the call.
    auto origin = [&] { return ImVec2{frame.Min.x + kPadding - state.scroll_x, frame.Min.y + kPadding - state.scroll_y}; };
    // Runs for the first edit of each frame only: the order collected last frame becomes the one
    // Tab walks, and collecting starts over.
    if (mem.drawn_frame != g.FrameCount) {
        mem.drawn_frame = g.FrameCount;
        mem.tab_order = std::exchange(mem.drawn, {});
        // A drag ends with its button, or with a new press, even where its edit was not drawn
        // in between (a closed tab, a replaced text): it never carries over to another press.
        if (!io.MouseDown[0] || io.MouseClicked[0]) {
            mem.dragging.reset();
            mem.dragging_bar.reset();
        }
    }
    // A grown edit leaves scrolling to the area around it.
    const auto bar = [&] {
        // Computed on demand, since typing and scrolling change the height and offset between the
        // hit test here and the drawing at the end.
        return options.grow ? std::nullopt : ScrollBar::of(frame, edit.galley().height, inner_h, state.scroll_y);
    };
    if (options.interactive) {
        mem.drawn.push_back(options.id);
        // Tested before the text, so that a press on the bar neither moves the caret nor takes the
        // focus.
        const std::optional<ScrollBar> scroll_bar = bar();
        if (response.hovered && io.MouseClicked[0] && scroll_bar && scroll_bar->contains(io.MousePos)) {
            // A click on the track brings the thumb's middle there; the thumb is held where it is grabbed.
            mem.dragging_bar = options.id;
            // On a track click with a thumb of 26, bar_grab is 13; the dragging code below then
            // applies it in this same frame, so the thumb jumps at once.
            mem.bar_grab = scroll_bar->on_thumb(io.MousePos.y) ? io.MousePos.y - scroll_bar->thumb_top
                                                               : scroll_bar->thumb_length / 2;
        } else if (response.hovered && io.MouseClicked[0]) {
            mem.focused = options.id;
            mem.dragging = options.id;
            response.clicked = true;
            response.drag_started = true;
            const ImVec2 o = origin();
            const std::size_t at = char_at(edit.galley().rows, edit.starts(), io.MousePos.x - o.x, io.MousePos.y - o.y);
            const int clicks = std::max<int>(io.MouseClickedCount[0], gui.primary_clicks());
            mem.dragging_by_chars = clicks < 2;
            if (clicks >= 2) {
                // The character under the pointer: the one after the nearest caret place, or the
                // one before it when the pointer is left of it.
                const bool left_of = io.MousePos.x - o.x < cursor_rect(edit.galley().rows, edit.starts(), at).min_x;
                // In "ab", a pointer on the right half of "a" is nearest to caret place 1 but left
                // of it, so character 0 is taken.
                edit.select_around(edit.byte_of(left_of && at > 0 ? at - 1 : at), clicks);
            }
            // Shift+click extends the selection from where it began.
            else edit.set_cursor_chars({at, state.cursor && io.KeyShift ? state.cursor->secondary : at});
        } else if (io.MouseClicked[0] && !response.hovered && mem.focused == options.id) {
            // Clears only this edit's own focus, so an edit that took the focus earlier in the
            // frame with the same click keeps it.
            mem.focused.reset();
        }
        if (mem.dragging_bar == options.id) {
            if (!io.MouseDown[0]) mem.dragging_bar.reset();
            else if (scroll_bar) state.scroll_y = scroll_bar->scroll_for(io.MousePos.y - mem.bar_grab);
        }
        if (mem.dragging == options.id) {
            if (!io.MouseDown[0]) {
                mem.dragging.reset();
            } else if (!io.MouseClicked[0] && mem.dragging_by_chars) {
                // The frame of the press is left out, as the click above has already set the
                // caret. From then on the head follows the pointer while the anchor is read back
                // from the stored cursor.
                const ImVec2 o = origin();
                const std::size_t head = char_at(edit.galley().rows, edit.starts(), io.MousePos.x - o.x, io.MousePos.y - o.y);
                const std::size_t anchor = state.cursor ? state.cursor->secondary : head;
                edit.set_cursor_chars({head, anchor});
            }
        }
        // One wheel step moves 48 points. Going too far is harmless here because both offsets are
        // clamped further down.
        if (response.hovered && io.MouseWheel != 0) state.scroll_y -= io.MouseWheel * 3 * 16;
        if (response.hovered && io.MouseWheelH != 0) state.scroll_x -= io.MouseWheelH * 3 * 16;
        if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    }
    // Another widget that takes the keyboard takes the focus away.
    if (mem.focused == options.id && g.ActiveId != 0 && g.ActiveId != tid) mem.focused.reset();
    const bool focused = options.interactive && mem.focused == options.id;
    if (focused) {
        if (g.ActiveId != tid) {
            ImGui::SetActiveID(tid, window);
            ImGui::SetFocusID(tid, window);
        }
        // Dear ImGui drops an active id that no item keeps alive during the frame.
        ImGui::KeepAliveID(tid);
        // The edit holds the toolkit's active id only for the keys: the widgets around it stay
        // clickable, and the first click on one takes the focus from the edit.
        g.ActiveIdAllowOverlap = true;
        // Tab, the arrows and Escape are the edit's while it has the focus, not the navigation's.
        ImGui::SetActiveIdUsingAllKeyboardKeys();
        // A field that Tab reached this frame takes the keys from the next frame on.
        if (mem.tabbed_frame != g.FrameCount || mem.tabbed_to != options.id) {
            for (const GuiInputEvent& event : gui.frame_input()) {
                edit.handle(event, gui, inner_h);
                if (mem.focused == options.id) continue;
                // Tab moved on: the next field takes the toolkit's keyboard, not this one.
                mem.tabbed_frame = g.FrameCount;
                // Escape leaves the loop here as well, with tabbed_to empty because nothing has
                // the focus.
                mem.tabbed_to = mem.focused;
                ImGui::ClearActiveID();
                break;
            }
        }
    } else if (g.ActiveId == tid) {
        ImGui::ClearActiveID();
    }
    // Checked again because a Tab or Escape among the events may have ended the focus.
    response.focused = focused && mem.focused == options.id;

    // Bytes are converted back to characters only when something happened or no cursor is stored
    // yet; the latter gives 0 to 0.
    if (edit.changed() || edit.moved() || !state.cursor) {
        state.cursor = CharRange{edit.char_of(edit.head()), edit.char_of(edit.anchor())};
    }
    edit.relayout();
    // Taken only after the relayout: adopt swaps the cached galley and row starts, which would
    // leave earlier references dangling.
    const Galley& galley = edit.galley();
    const std::vector<std::size_t>& starts = edit.starts();
    const CharRange cursor = *state.cursor;
    const Rect caret = cursor_rect(galley.rows, starts, cursor.primary);
    // A grown edit has no scrolling of its own, so the window is scrolled to the caret instead,
    // with 8 points to spare on either side.
    if ((edit.moved() || edit.changed()) && options.grow) {
        const ImVec2 o = origin();
        ImGui::ScrollToRect(window, ImRect({o.x + caret.min_x - 8, o.y + caret.min_y}, {o.x + caret.max_x + 8, o.y + caret.max_y}),
                            ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    } else if (edit.moved() || edit.changed()) {
        keep_in_view(state, caret, inner_w, inner_h);
    }
    // Keeps the view on the text, also after it shrank: with 400 of text in a view of 100 the
    // range is 0 to 300, and text that fits gives 0.
    state.scroll_y = std::clamp(state.scroll_y, 0.0f, std::max(0.0f, galley.height - inner_h));
    state.scroll_x = std::clamp(state.scroll_x, 0.0f, std::max(0.0f, galley.width + 4 - inner_w));
    // Fed on each call, after cursor and text have settled, so the history sees the frame's result
    // and not the steps between.
    state.undo.feed_state(gui.frame_time(), cursor, text);
    response.changed = edit.changed();
    // Shared, so the caller's galley stays valid even when a later frame lays out the text anew.
    response.galley = std::shared_ptr<const Galley>(mem.layouts[options.id].galley);
    response.row_starts = mem.layouts[options.id].row_starts;
    const ImVec2 o = origin();
    response.origin_x = o.x;
    response.origin_y = o.y;
    if (!visible) return response;

    const GuiStyle& style = gui.style();
    ImDrawList& list = *window->DrawList;
    list.AddRectFilled(frame.Min, frame.Max, toolkit_color(style.extreme_bg_color), 2.0f);
    const Stroke border = focused ? style.selection_stroke : style.noninteractive.bg_stroke;
    if (border.width > 0) list.AddRect(frame.Min, frame.Max, toolkit_color(border.color), 2.0f, 0, border.width);
    list.PushClipRect({frame.Min.x + 1, frame.Min.y + 1}, {frame.Max.x - 1, frame.Max.y - 1}, true);
    // Only what the enclosing areas show is worked on: a grown edit may be far taller.
    const ImVec2 clip_min = list.GetClipRectMin(), clip_max = list.GetClipRectMax();
    // The clip rectangle moved into the galley's coordinates, to compare directly with row
    // positions.
    const Rect clip{clip_min.x - o.x, clip_min.y - o.y, clip_max.x - o.x, clip_max.y - o.y};
    if (cursor.primary != cursor.secondary) {
        const std::size_t first = std::min(cursor.primary, cursor.secondary);
        const std::size_t last = std::max(cursor.primary, cursor.secondary);
        for (const Rect& r : char_range_rects(galley.rows, starts, first, last, clip))
            list.AddRectFilled({o.x + r.min_x, o.y + r.min_y}, {o.x + r.max_x, o.y + r.max_y},
                               toolkit_color(style.selection_fill));
    }
    // Binary searches, which rely on the rows running from top to bottom. With rows 16 high and a
    // clip from 40 to 100, the first row ending below 40 is row 2 and the first starting below 100
    // is row 7.
    const auto first_row = std::ranges::upper_bound(galley.rows, clip.min_y, {}, [](const Galley::Row& r) {
        return r.top + r.height;
    });
    const auto end_row = std::ranges::upper_bound(galley.rows, clip.max_y, {}, &Galley::Row::top);
    if (const std::shared_ptr<const LayoutJob>& job = mem.layouts[options.id].job)
        paint_rows(list, o.x, o.y, *job, galley, std::size_t(first_row - galley.rows.begin()),
                   std::size_t(end_row - galley.rows.begin()));
    if (focused) {
        const ImVec2 top{std::round(o.x + caret.min_x), o.y + caret.min_y};
        const ImVec2 bottom{top.x, o.y + caret.max_y};
        // The composition is not part of the text yet: it is drawn over it on a filled background,
        // which hides what lies beneath, and underlined. It enters the text only when a Text event
        // brings it.
        if (!mem.composition.empty()) {
            ImFont* font = ImGui::GetFont();
            const float h = caret.height();
            const ImVec2 extent = font->CalcTextSizeA(h, FLT_MAX, 0, mem.composition.c_str());
            list.AddRectFilled(top, {top.x + extent.x, bottom.y}, toolkit_color(style.extreme_bg_color));
            list.AddText(font, h, top, toolkit_color(style.text_color()), mem.composition.c_str());
            list.AddLine({top.x, bottom.y - 1}, {top.x + extent.x, bottom.y - 1}, toolkit_color(style.text_color()));
        }
        list.AddLine(top, bottom, toolkit_color(style.text_color()), 2.0f);
        // Tells the platform's input method where the caret is, so that its window can open there,
        // and asks for text input in the next frame too.
        g.PlatformImeData.WantVisible = true;
        g.PlatformImeData.InputPos = top;
        g.PlatformImeData.InputLineHeight = bottom.y - top.y;
        g.WantTextInputNextFrame = 1;
    }
    if (const std::optional<ScrollBar> scroll_bar = bar()) {
        const bool held = mem.dragging_bar == options.id;
        const Color32 thumb = held ? style.active.bg_fill : style.inactive.bg_fill;
        list.AddRectFilled({scroll_bar->left, scroll_bar->thumb_top},
                           {scroll_bar->right, scroll_bar->thumb_top + scroll_bar->thumb_length}, toolkit_color(thumb), 3.0f);
    }
    // Pairs with the PushClipRect above; a return added between the two would have to pop it as
    // well.
    list.PopClipRect();
    return response;
}

}  // namespace ui::gui
