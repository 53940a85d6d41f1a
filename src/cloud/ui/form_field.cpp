/*
 * Draws one text input, single-line or multi-line, and reports what happened to it this frame. An
 * optional limit on characters is enforced by a callback during the edit. The focus queries and
 * the accessibility node all refer to the last item, so no other item may be drawn between the
 * input and them.
 */
#include "cloud/ui/form_field.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "base/text.h"
#include "ui/gui/context.h"
#include "ui/gui/gui.h"
#include "ui/gui/layers.h"
#include "ui/gui/panel_parts.h"

namespace cloud::ui {
namespace {

std::size_t code_points(std::string_view text) {
    return std::size_t(std::ranges::count_if(text, [](char c) { return !base::is_utf8_continuation(c); }));
}

// Takes back what an edit put before the cursor beyond the field's limit, so the characters
// refused are the ones just typed or pasted, wherever the cursor stood.
int refuse_beyond_limit(ImGuiInputTextCallbackData* data) {
    const auto limit = *static_cast<const std::size_t*>(data->UserData);
    std::size_t excess = code_points({data->Buf, std::size_t(data->BufTextLen)});
    if (excess <= limit) return 0;
    excess -= limit;
    int from = data->CursorPos;
    // Steps back one character per excess: with a limit of 5 and the cursor after "Y" in
    // "abXYcde", two go and "abcde" remains. The start of the text ends the walk.
    while (excess > 0 && from > 0) {
        // Runs on to a lead byte, so no character is cut in half.
        do --from;
        while (from > 0 && base::is_utf8_continuation(data->Buf[from]));
        --excess;
    }
    data->DeleteChars(from, data->CursorPos - from);
    return 0;
}

}  // namespace

// Focus lost by a click elsewhere is not a submission; Enter must be pressed in the same frame.
bool FieldResponse::submitted() const { return lost_focus && ::ui::gui::enter_pressed(); }

FieldResponse form_field(std::string_view id, std::string_view label, std::string& text, const FieldLook& look) {
    const std::string id_text = "##" + std::string(id), hint(look.hint);
    // The id is taken in the same id scope as the input below, so the two match.
    if (look.take_focus && look.enabled) ::ui::gui::activate_field(ImGui::GetID(id_text.c_str()), true);
    // A set width is cut to the room left: 240 in 200 points gives 200. Otherwise `-FLT_MIN`
    // stretches the field to the right edge.
    ImGui::SetNextItemWidth(look.width > 0 ? std::min(look.width, ImGui::GetContentRegionAvail().x) : -FLT_MIN);
    ImGui::BeginDisabled(!look.enabled);
    FieldResponse r;
    ImGuiInputTextFlags flags = look.masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None;
    if (look.max_chars > 0) flags |= ImGuiInputTextFlags_CallbackEdit;
    // A local is enough for the callback's pointer, as the toolkit calls it during the input call.
    std::size_t limit = look.max_chars;
    ImGuiInputTextCallback limit_callback = look.max_chars > 0 ? refuse_beyond_limit : nullptr;
    if (look.lines_height > 0) {
        // The toolkit's multi-line field draws no hint: it is drawn over the empty field.
        r.changed = ImGui::InputTextMultiline(id_text.c_str(), &text, {ImGui::CalcItemWidth(), look.lines_height},
                                              flags, limit_callback, &limit);
        if (text.empty() && !hint.empty())
            ImGui::GetWindowDrawList()->AddText(
                {ImGui::GetItemRectMin().x + ImGui::GetStyle().FramePadding.x,
                 ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y},
                ImGui::GetColorU32(ImGuiCol_TextDisabled), hint.c_str());
    } else {
        r.changed = ImGui::InputTextWithHint(id_text.c_str(), hint.c_str(), &text, flags, limit_callback, &limit);
    }
    ImGui::EndDisabled();
    r.focused = ImGui::IsItemActive();
    r.lost_focus = ImGui::IsItemDeactivated();
    if (r.focused) {
        ::ui::gui::set_focused_text_kind(look.masked ? ::ui::gui::kMaskedTextKind : ::ui::gui::kPlainTextKind);
        if (::ui::gui::screen_height_changed()) ::ui::gui::scroll_last_into_view();
    }
    ::ui::gui::AccessNode node;
    node.role = ::ui::gui::Role::TextInput;
    if (!label.empty()) node.label = std::string(label);
    if (!hint.empty()) node.placeholder = hint;
    node.enabled = look.enabled;
    ::ui::gui::GuiContext::current().describe_last_item(std::move(node));
    return r;
}

}  // namespace cloud::ui
