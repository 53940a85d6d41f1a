#include "editor/bar_controls.h"

#include "ui/gui/widgets.h"

namespace editor::tree {

bool focus_toggle(bool on) {
    bool value = on;
    return ui::gui::checkbox("Focus on edited files", value);
}

}  // namespace editor::tree
