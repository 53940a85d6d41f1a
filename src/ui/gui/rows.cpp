/*
 * Places items before their size is known by using the size measured a frame earlier, kept in the
 * window's state storage. begin_item reads that size, sets the position and opens a group;
 * end_item closes the group, stores the new size and moves the row's free edge. Rows nest through
 * a per-thread pointer, so they must be destroyed in the reverse order of their construction.
 */
#include "ui/gui/rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui::gui {
namespace {

thread_local Row* innermost = nullptr;

ImGuiID size_key(ImGuiID row, std::size_t slot, int axis) {
    const std::uint64_t key[2] = {slot, std::uint64_t(axis)};
    return ImHashData(key, sizeof key, row);
}

}  // namespace

Row::Row(std::uint32_t id, RowKind kind, float spacing_x, float spacing_y)
    : window_(ImGui::GetCurrentWindow()), id_(id), kind_(kind), spacing_x_(spacing_x), outer_(innermost) {
    const ImVec2 at = window_->DC.CursorPos;
    left_ = at.x;
    top_ = at.y;
    // Runs before this row becomes the innermost, so a nested row gets the width its outer row has
    // left. Unqualified, the name would mean the member, which reads right_ before it is set.
    right_ = left_ + gui::available_width();
    // The highest slot number is reserved for the row's own height.
    row_height_ = window_->StateStorage.GetFloat(size_key(id_, ~std::size_t{0}, 1), 0);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing_x, spacing_y});
    if (kind_ == RowKind::Wrap) ImGui::BeginGroup();
    innermost = this;
}

Row::~Row() {
    innermost = outer_;
    if (kind_ == RowKind::Wrap) {
        ImGui::EndGroup();
    } else {
        window_->StateStorage.SetFloat(size_key(id_, ~std::size_t{0}, 1), tallest_);
        // Items were placed at explicit positions, so the cursor returns to the row's origin and
        // the row is reported at its full height for what follows.
        window_->DC.CursorPos = {left_, top_};
        ImGui::ItemSize(ImRect(left_, top_, left_ + std::max(right_ - left_, 0.0f), top_ + tallest_));
    }
    ImGui::PopStyleVar();
}

void Row::begin_item(std::size_t slot) {
    slot_ = slot;
    ImGuiStorage& memory = window_->StateStorage;
    const float width = memory.GetFloat(size_key(id_, slot, 0), 0);
    if (kind_ == RowKind::Wrap) {
        // With the right edge at 200, the last item ending at 120 and spacing 8, a width of 70
        // stays on the line (198) and 80 wraps (208).
        if (!first_ && last_right_ + spacing_x_ + width <= right_) ImGui::SameLine(0, spacing_x_);
    } else {
        const float height = memory.GetFloat(size_key(id_, slot, 1), 0);
        // With right_ at 300, a 50 by 20 item in a row 30 high goes to x = 250, 5 below the top.
        // An item not seen before counts as zero-sized for one frame.
        ImGui::SetCursorScreenPos({std::max(right_ - width, left_), top_ + std::max(row_height_ - height, 0.0f) / 2});
        // What the item's own widgets see as the area's right edge.
        saved_work_max_x_ = window_->WorkRect.Max.x;
        saved_content_max_x_ = window_->ContentRegionRect.Max.x;
        window_->WorkRect.Max.x = window_->ContentRegionRect.Max.x = right_;
    }
    ImGui::BeginGroup();
}

void Row::end_item() {
    ImGui::EndGroup();
    const ImVec2 size = ImGui::GetItemRectSize();
    window_->StateStorage.SetFloat(size_key(id_, slot_, 0), size.x);
    window_->StateStorage.SetFloat(size_key(id_, slot_, 1), size.y);
    first_ = false;
    if (kind_ == RowKind::Wrap) {
        last_right_ = ImGui::GetItemRectMax().x;
    } else {
        window_->WorkRect.Max.x = saved_work_max_x_;
        window_->ContentRegionRect.Max.x = saved_content_max_x_;
        right_ = ImGui::GetItemRectMin().x - spacing_x_;
        tallest_ = std::max(tallest_, size.y);
    }
}

float Row::available_width() const {
    // A wrapping row's items all see the full line, so equal items get equal sizes.
    return std::max(right_ - left_, 0.0f);
}

float available_width() {
    // A child window or popup opened inside an item has its own area, so the row's width does not
    // apply there.
    if (innermost && ImGui::GetCurrentWindow() == innermost->window_) return innermost->available_width();
    return std::max(ImGui::GetContentRegionAvail().x, 0.0f);
}

}  // namespace ui::gui
