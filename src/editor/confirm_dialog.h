#pragma once
// The editor's confirmation ("editor_confirm"): what it asks for each kind, its body, and what
// each answer does. It stays open until one of its buttons is pressed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"

namespace editor {

struct ConfirmTexts {
    std::string title, text;
    std::vector<std::string_view> options;  // the last one cancels
};
// Nothing while no confirmation is open, or when its tab is gone.
std::optional<ConfirmTexts> confirm_texts(const Editor& editor);

// The title, the text, then a row of buttons; at most 360 wide. Sets `choice` to the pressed one.
void confirm_body(const ConfirmTexts& texts, std::optional<std::size_t>& choice);

// Shows the open confirmation as a modal window and carries out its answer.
void confirm_dialog(Editor& editor, scripting::ModRunner& runner);

}  // namespace editor
