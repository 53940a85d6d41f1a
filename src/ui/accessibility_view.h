#pragma once
// The part of a frame's accessibility tree that the screen-reader bridge publishes, for
// readers of the tree other than the bridge (the window tests' copy of it).
#include "ui/accessibility.h"

namespace ui {

// `update` without what lies behind the topmost modal, with nameless text fields named by their
// placeholder and dialogs presented as groups; the focus is left as it was.
TreeUpdate published_view(TreeUpdate update, const AccessibilityHost::LayerSplit& layers);

}  // namespace ui
