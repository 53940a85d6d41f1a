#include "modui/code_block.h"

#include <imgui.h>

#include "engine/world/ui_objects.h"
#include "ui/gui/context.h"
#include "ui/gui/selectable_label.h"
#include "ui/gui/widgets.h"

namespace modui {

void code_block_body(const ui::gui::LayoutJob& job, const engine::world::Widget& code) {
    ui::gui::selectable_job_label(job, "code");
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, 0});
    // What is copied is the widget's own text, whatever part of the label is selected.
    if (ui::gui::button("Copy")) ui::gui::GuiContext::current().copy_text(code.text);
    ImGui::PopStyleVar();
}

}  // namespace modui
