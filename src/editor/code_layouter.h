#pragma once
// The text edit's layouter for code, kept apart from the highlighter's header so that header
// stays free of the text edit.
#include "editor/highlight.h"
#include "ui/gui/text_edit.h"

namespace editor::highlight {

// Highlights through `cache` (which must outlive the layouter) and wraps at the edit's width
// only when `wrap` is on.
ui::gui::TextLayouter code_layouter(LayoutCache& cache, Language language, bool dark, bool wrap);

}  // namespace editor::highlight
