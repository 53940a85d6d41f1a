#pragma once
// A label of a ready layout job whose text the pointer can select, as a page's text can: a
// press starts a selection, a drag extends it, and Ctrl+C copies it. One selection exists at
// a time in a GUI context: a press on another label ends it.
#include <string_view>

#include "ui/gui/text_layout.h"

namespace ui::gui {

void selectable_job_label(const LayoutJob& job, std::string_view id);
// The same for a job laid out before (`galley` is its layout): only the rows in view are
// painted, so a long text kept laid out costs little per frame.
void selectable_galley_label(const LayoutJob& job, const Galley& galley, std::string_view id);

}  // namespace ui::gui
