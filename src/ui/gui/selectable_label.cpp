/*
 * Draws laid-out text and lets the pointer select part of it. The GUI context holds a single
 * selection, and each label compares its own id with the selection's owner on every call. A call
 * updates the drag first, then answers a copy request, then paints the highlight and the rows over
 * it, so the picture shows this frame's selection. Positions are character indices until copying,
 * which needs bytes.
 */
#include "ui/gui/selectable_label.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>

#include "ui/gui/char_index.h"
#include "ui/gui/context.h"
#include "ui/gui/row_geometry.h"
#include "ui/gui/text_edit.h"

namespace ui::gui {
namespace {

// The one selection: which label holds it, and its ends as character indices.
struct LabelSelection {
    // The anchor stays where the press was and the head follows the pointer. The head may come
    // before the anchor, so readers order the two.
    ImGuiID owner = 0;
    std::size_t anchor = 0, head = 0;
    bool dragging = false;
};

// Only its address matters: it is the key of the attachment.
const char kSelectionKey = 0;

LabelSelection& selection(GuiContext& gui) {
    std::shared_ptr<void>& slot = gui.attachment(&kSelectionKey);
    // Created on first use. The untyped shared pointer still destroys it as a LabelSelection.
    if (!slot) slot = std::make_shared<LabelSelection>();
    return *static_cast<LabelSelection*>(slot.get());
}

bool copy_asked(GuiContext& gui) {
    return std::ranges::any_of(gui.frame_input(),
                               [](const GuiInputEvent& e) { return std::holds_alternative<input::Copy>(e); });
}

}  // namespace

void selectable_job_label(const LayoutJob& job, std::string_view id) { selectable_galley_label(job, layout(job), id); }

// The galley must be the layout of this same job, as indices found in its rows are used to cut the
// job's text.
void selectable_galley_label(const LayoutJob& job, const Galley& galley, std::string_view id) {
    GuiContext& gui = GuiContext::current();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID item = ImGui::GetID(id.data(), id.data() + id.size());
    const std::vector<std::size_t> starts = row_char_starts(galley.rows);
    const ImVec2 at = window->DC.CursorPos;
    const ImRect rect(at, {at.x + galley.width, at.y + galley.height});
    ImGui::ItemSize(rect);
    const bool visible = ImGui::ItemAdd(rect, item);
    AccessNode node;
    node.role = Role::Label;
    node.label = job.text;
    gui.describe_last_item(std::move(node));
    const bool hovered = ImGui::ItemHoverable(rect, item, 0);
    const ImGuiIO& io = ImGui::GetIO();
    LabelSelection& s = selection(gui);
    const auto char_under_pointer = [&] {
        return char_at(galley.rows, starts, io.MousePos.x - at.x, io.MousePos.y - at.y);
    };
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    // A press on the label starts a selection; one elsewhere leaves it, so a button beside
    // the text (Copy, say) can act while it stays selected.
    if (io.MouseClicked[0] && hovered) s = {item, char_under_pointer(), char_under_pointer(), true};
    // Does not ask for hover, so a drag goes on outside the label, where char_at gives the nearest
    // character. A click without movement leaves both ends equal, which selects nothing.
    if (s.owner == item && s.dragging) {
        if (io.MouseDown[0]) s.head = char_under_pointer();
        else s.dragging = false;
    }
    const bool selected = s.owner == item && s.anchor != s.head;
    // A focused text edit or an active widget goes first, so the label does not answer a copy
    // meant for it.
    if (selected && copy_asked(gui) && !focused_text_edit(gui) && ImGui::GetActiveID() == 0) {
        const std::size_t first = byte_of_char(job.text, std::min(s.anchor, s.head));
        const std::size_t last = byte_of_char(job.text, std::max(s.anchor, s.head));
        gui.copy_text(job.text.substr(first, last - first));
    }
    // Leaves only here, so a label scrolled out of view still takes its space and can still be
    // copied from.
    if (!visible) return;
    if (selected) {
        const Rect clip{0, 0, galley.width, galley.height};
        for (const Rect& r : char_range_rects(galley.rows, starts, std::min(s.anchor, s.head), std::max(s.anchor, s.head), clip))
            window->DrawList->AddRectFilled({at.x + r.min_x, at.y + r.min_y}, {at.x + r.max_x, at.y + r.max_y},
                                            toolkit_color(gui.style().selection_fill));
    }
    // Rows are in top-to-bottom order: the ones in view are one run.
    const float top = window->ClipRect.Min.y - at.y, bottom = window->ClipRect.Max.y - at.y;
    // The clip is moved into the galley's coordinates. For a label at y = -100 under a clip from 0
    // to 200, that is 100 to 300: of rows 20 high, painting runs from row 4 up to, not including,
    // row 16.
    const auto first = std::ranges::partition_point(galley.rows, [&](const Galley::Row& r) { return r.top + r.height < top; });
    const auto end = std::ranges::partition_point(galley.rows, [&](const Galley::Row& r) { return r.top <= bottom; });
    const auto row_index = [&](auto it) { return std::size_t(it - galley.rows.begin()); };
    // The maximum keeps the run from being reversed if the clip rectangle is inverted.
    paint_rows(*window->DrawList, at.x, at.y, job, galley, row_index(first), std::max(row_index(first), row_index(end)));
}

}  // namespace ui::gui
