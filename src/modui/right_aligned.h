#pragma once
// A row of widgets flush against the right edge of a bar. The GUI lays widgets out in the
// order they come and can't know a group's width before drawing it, so the row remembers its
// width from the previous frame (per id, in the toolkit's temporary memory) and asks for one
// more frame whenever that width changed.
#include <functional>
#include <string_view>

namespace modui {

// Called inside a horizontal bar after its left-hand content; `add_contents` adds the row's
// widgets left to right, ending `keep_right` short of the edge. `id` is unique among the
// right-aligned rows of the enclosing area.
void right_aligned(std::string_view id, const std::function<void()>& add_contents, float keep_right = 0);
// A row at the very end of the bar's line, however far what came before it ran: it stands over
// that, which its caller cuts short of it (its width from the last frame, right_aligned_width).
void right_end(std::string_view id, const std::function<void()>& add_contents);
// The width the row `id` of the current area took last frame; 0 before it was drawn.
float right_aligned_width(std::string_view id);

}  // namespace modui
