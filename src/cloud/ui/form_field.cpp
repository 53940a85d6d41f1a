#include "cloud/ui/form_field.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "ui/gui/context.h"
#include "ui/gui/gui.h"
#include "ui/gui/layers.h"
#include "ui/gui/panel_parts.h"

namespace cloud::ui {

bool FieldResponse::submitted() const { return lost_focus && ::ui::gui::enter_pressed(); }

FieldResponse form_field(std::string_view id, std::string_view label, std::string& text, const FieldLook& look) {
    const std::string id_text = "##" + std::string(id), hint(look.hint);
    if (look.take_focus && look.enabled) ::ui::gui::activate_field(ImGui::GetID(id_text.c_str()), true);
    ImGui::SetNextItemWidth(look.width > 0 ? std::min(look.width, ImGui::GetContentRegionAvail().x) : -FLT_MIN);
    ImGui::BeginDisabled(!look.enabled);
    FieldResponse r;
    r.changed = ImGui::InputTextWithHint(id_text.c_str(), hint.c_str(), &text,
                                         look.masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
    ImGui::EndDisabled();
    r.focused = ImGui::IsItemActive();
    r.lost_focus = ImGui::IsItemDeactivated();
    if (r.focused) {
        ::ui::set_focused_text_kind(look.masked ? ::ui::kMaskedTextKind : ::ui::kPlainTextKind);
        if (::ui::screen_height_changed()) ::ui::gui::scroll_last_into_view();
    }
    ::ui::AccessNode node;
    node.role = ::ui::Role::TextInput;
    if (!label.empty()) node.label = std::string(label);
    if (!hint.empty()) node.placeholder = hint;
    node.enabled = look.enabled;
    ::ui::GuiContext::current().describe_last_item(std::move(node));
    return r;
}

}  // namespace cloud::ui
