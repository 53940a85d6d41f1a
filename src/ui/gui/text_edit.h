#pragma once
// Our own multi-line text edit, drawn with the toolkit's draw lists: a caller's layouter
// colours and wraps the text, and the laid-out rows stay reachable, which the code editor
// needs for its extra cursors and find matches. Its state (cursor range in characters, undo
// history, scroll offset) lives in GUI memory under the edit's identifier, so other code may
// read and change it between frames. It reads the frame's input from the GUI context, so
// events withdrawn there before it runs never reach it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/input.h"
#include "ui/gui/row_geometry.h"
#include "ui/gui/text_layout.h"
#include "ui/gui/undo_history.h"

namespace ui::gui {
class GuiContext;
}

namespace ui::gui {

using WidgetId = std::uint64_t;

// A stable identifier from a name and a key, such as ("code", a file's path).
WidgetId widget_id(std::string_view name, std::string_view key);

struct TextEditState {
    std::optional<CharRange> cursor;
    UndoHistory undo;
    float scroll_x = 0, scroll_y = 0;
};

// The state under `id`, made with the default undo settings when missing. It stays in GUI
// memory for the context's life; the reference holds until another edit's state is made.
TextEditState& text_edit_state(GuiContext& gui, WidgetId id);
// The edit that holds the keyboard focus, if any.
std::optional<WidgetId> focused_text_edit(const GuiContext& gui);
void focus_text_edit(GuiContext& gui, WidgetId id);

struct TextEditLayout {
    std::shared_ptr<const LayoutJob> job;  // the same job again means the same layout
    float wrap_width = 0;
};
using TextLayouter = std::function<TextEditLayout(std::string_view text, float wrap_width)>;

struct TextEditOptions {
    WidgetId id = 0;
    TextLayouter layouter;
    float width = 0;        // 0: the whole available width
    float height = 0;       // 0: the whole available height
    bool code = false;      // Tab types a tab and Escape keeps the focus
    bool interactive = true;  // false: the edit only senses hovering
    // The edit grows to hold its whole laid-out text and leaves scrolling to the area around
    // it, which it scrolls to keep the caret in view.
    bool grow = false;
};

// What the caller may draw over the edit: the rows and where they sit on screen.
struct TextEditResponse {
    bool changed = false;
    bool clicked = false;
    bool drag_started = false;
    bool hovered = false;
    bool focused = false;
    float origin_x = 0, origin_y = 0;  // screen position of the rows' (0, 0)
    Rect rect;                         // the edit's screen rectangle
    std::shared_ptr<const Galley> galley;
    std::shared_ptr<const std::vector<std::size_t>> row_starts;  // character index of each row's start
};

TextEditResponse text_edit(std::string& text, const TextEditOptions& options);

// Whether a focused text edit acts on the event (text, the clipboard, an editing or moving
// key); code that applies some of a frame's events ahead of an edit orders itself by this.
bool text_edit_uses(const GuiInputEvent& event);
// A shortcut among the frame's events acts after the edits typed before it: when any of the
// events ahead of it at `index` is one a text edit uses, it and what follows wait for the
// next frame (true then), and those edits are applied first.
bool wait_for_edits_before(GuiContext& gui, std::size_t index);

}  // namespace ui::gui
