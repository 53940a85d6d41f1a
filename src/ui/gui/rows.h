#pragma once
// Horizontal rows of items whose widths are known only once they are drawn: a row that wraps
// onto further lines, and a right-to-left row that packs items against its right edge,
// centred vertically, leaving the rest of the width to the last ones. Both remember each
// item's size from the frame before (per row id and item slot) to place it before it is drawn.
#include <cstddef>
#include <cstdint>

struct ImGuiWindow;

namespace ui::gui {

enum class RowKind : std::uint8_t { Wrap, RightToLeft };

// The width an item of the innermost row may take, else the current area's available width.
float available_width();

class Row {
public:
    // A row from the cursor across the current area's available width.
    Row(std::uint32_t id, RowKind kind, float spacing_x, float spacing_y);
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    // Everything drawn between these two calls is one item of the row.
    void begin_item(std::size_t slot);
    void end_item();
    // Draws one item in the slot after the last one `item` used.
    template <typename Draw>
    void item(Draw&& draw) {
        begin_item(next_slot_++);
        draw();
        end_item();
    }

    // What an item may take: the whole line in a wrapping row, what is left of a
    // right-to-left one.
    float available_width() const;

private:
    ImGuiWindow* window_;
    std::uint32_t id_;
    RowKind kind_;
    float spacing_x_;
    float left_, top_, right_;
    float row_height_ = 0;      // the tallest item of the frame before (right-to-left rows)
    float tallest_ = 0;         // the tallest item of this frame
    float last_right_ = 0;      // where the previous item of a wrapping row ended
    std::size_t slot_ = 0;
    std::size_t next_slot_ = 0;
    float saved_work_max_x_ = 0, saved_content_max_x_ = 0;
    bool first_ = true;
    Row* outer_;

    friend float available_width();
};

}  // namespace ui::gui
