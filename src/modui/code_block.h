#pragma once
// The body of a panel's code section: the highlighted code as text the pointer can select,
// and a "Copy" button that puts the whole code on the clipboard.
#include "ui/gui/text_layout.h"

namespace engine::world {
struct Widget;
}

namespace modui {

// Draws into the current area, label first, then the button; keeps no state of its own.
void code_block_body(const ui::gui::LayoutJob& job, const engine::world::Widget& code);

}  // namespace modui
