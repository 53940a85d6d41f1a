#pragma once
// A row of the cloud screens whose items continue on the next line when the width is full.
#include <imgui.h>

#include <string_view>

#include "ui/gui/rows.h"

namespace cloud::ui {

// `draw(row)` places the items with `row.item(...)`; `id` tells the row apart from the other
// rows under the same id scope.
template <typename Draw>
void wrapping_row(std::string_view id, Draw&& draw) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ::ui::gui::Row row(ImGui::GetID(id.data(), id.data() + id.size()), ::ui::gui::RowKind::Wrap, style.ItemSpacing.x,
                       style.ItemSpacing.y);
    draw(row);
}

}  // namespace cloud::ui
