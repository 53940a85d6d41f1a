#pragma once
// The code editor's input pass: it turns the single-cursor text edit into a multi-cursor editor
// by taking the frame's typing, clipboard and key events before the text edit runs, applying
// them at every cursor, and withdrawing what it handled. Also the small operations that the
// code panel and the find bar use on the same state.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/code_edit_state.h"
#include "ui/gui/text_edit.h"

namespace editor::code_edit {

// Runs once a frame while `id` has the keyboard focus, before the text edit `id` is shown.
// True when the pass changed the text.
bool code_editor(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string& text,
                 std::optional<std::string_view> comment_prefix, bool read_only);
// Replaces the whole text as one undo step, the caret at the start of the line it was on.
void set_text(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string& text,
              std::string new_text);
// Makes (anchor, head) the only cursor and asks the code view to bring the head into view.
void select_range(CodeEditState& state, ui::gui::GuiContext& gui, ui::gui::WidgetId id, std::string_view text,
                  std::size_t anchor, std::size_t head);
// The primary cursor as (anchor, head) bytes; none before the text edit has a cursor.
std::optional<std::pair<std::size_t, std::size_t>> selection(ui::gui::GuiContext& gui, ui::gui::WidgetId id,
                                                             std::string_view text);

}  // namespace editor::code_edit
