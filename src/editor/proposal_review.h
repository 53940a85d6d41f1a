#pragma once
// The review of a change a script or the assistant proposed for the active file: a header
// that says what kind of change it is, Accept and Reject, and a line diff of the tab's text
// against the proposal with long unchanged runs folded. The decision goes back to the
// proposing script through the editor's decided list.
#include <cstddef>
#include <span>
#include <vector>

#include "editor/highlight.h"
#include "ui/gui/line_diff.h"

namespace engine::world {
struct Proposal;
}
namespace scripting {
class ModRunner;
}
namespace ui::gui {
class GuiContext;
}

namespace editor {
class Editor;

namespace code_panel {

// Unchanged lines further than this from every change fold away.
inline constexpr std::size_t kDiffContext = 3;

// One row of the diff view: a diff line, or a fold that stands for `folded` unchanged lines.
struct DiffRow {
    ui::gui::DiffLine line;
    std::size_t folded = 0;
    bool operator==(const DiffRow&) const = default;
};
std::vector<DiffRow> fold_diff(std::span<const ui::gui::DiffLine> diff);

enum class Decision { None, Accept, Reject };

void proposal_header(const engine::world::Proposal& proposal, std::size_t queue_length, bool new_file);
void proposal_buttons(Decision& decision);
// The rows in `font`; only the rows in view are laid out.
void diff_view(std::span<const DiffRow> rows, const highlight::CodeFont& font);

// The panel's review of the current proposal, which concerns the active tab; fills the rest
// of the panel and applies the decision at its end.
void proposal_review(Editor& editor, ui::gui::GuiContext& gui, scripting::ModRunner& runner);

}  // namespace code_panel
}  // namespace editor
