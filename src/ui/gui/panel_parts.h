#pragma once
// Pieces of the toolkit that tool panels need and it lacks: a spinner, taking key presses out
// of the frame's input before a widget sees them, giving a text field the keyboard, and windows
// held inside a rectangle.

namespace ui::gui {

// A spinner `size` points across in the current area, turning with the GUI's clock.
void spinner(float size);

// Takes the press of the toolkit key `key` without modifier keys that the toolkit shows now out
// of this frame's input, with the presses of it queued right behind for later frames (up to the
// first text, other key or modifier). Returns how many; none when it shows none now.
int take_key_presses(int key);

// Gives the text field whose toolkit id is `item`, drawn next in this frame, the keyboard as
// keyboard navigation would, in this same frame and while another widget or window holds the
// keys. A new focus selects the field's whole text; `keep_caret` keeps where its caret was.
void activate_field(unsigned int item, bool keep_caret = false);

// Moves the current window back inside the rectangle, shrinking it first where it is larger.
void keep_window_inside(float min_x, float min_y, float max_x, float max_y);

}  // namespace ui::gui
