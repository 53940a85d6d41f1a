#include "cloud/ui/dialog_body.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "sys/open_url.h"
#include "ui/gui/context.h"
#include "ui/modui/render_parts.h"

namespace cloud::ui {
namespace {

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_AlwaysAutoResize;

constexpr float kHeadingSize = 18;
constexpr float kSmallSize = 12;

ImGuiID text_id(std::string_view kind, std::string_view text) {
    ImGui::PushID(kind.data(), kind.data() + kind.size());
    const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    return id;
}

}  // namespace

float dialog_width(float screen_width, float max_width) {
    return std::clamp(screen_width - 36, kDialogMinWidth, max_width);
}

float dialog_height_limit(float screen_height) { return std::max(screen_height - 80, 160.0f); }

void dialog_body(float width, float height_limit, const std::function<void()>& content) {
    ImGui::SetNextWindowSizeConstraints({width, 0}, {width, height_limit});
    if (ImGui::BeginChild("dialog_body", {width, 0}, ImGuiChildFlags_AutoResizeY)) {
        ImGui::PushTextWrapPos(0);
        content();
        ImGui::PopTextWrapPos();
    }
    ImGui::EndChild();
}

void cloud_dialog(std::string_view id_text, bool due, float max_width, const std::function<void()>& content) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImHashStr(id_text.data(), id_text.size());
    if (!due) {
        // The toolkit keeps a modal open until told otherwise, and an open one holds back the rest.
        for (int level = 0; level < g.OpenPopupStack.Size; ++level)
            if (g.OpenPopupStack[level].PopupId == id) {
                ImGui::ClosePopupToLevel(level, true);
                break;
            }
        return;
    }
    if (!ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) {
        // Opening over a pop-up of this level would close it: wait until it has gone.
        if (g.OpenPopupStack.Size > g.BeginPopupStack.Size) return;
        ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    }
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const float width = dialog_width(screen.x, max_width);
    const float padding = ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSizeConstraints({width + 2 * padding, 0}, {width + 2 * padding, std::max(screen.y, 1.0f)});
    if (!ImGui::BeginPopupEx(id, kModal)) return;
    dialog_body(width, dialog_height_limit(screen.y), content);
    ImGui::EndPopup();
}

void dialog_heading(std::string_view text) {
    const ::ui::GuiStyle& style = ::ui::GuiContext::current().style();
    modui::parts::text_label(text, kHeadingSize, 0, style.strong_text_color(), text_id("heading", text));
}

void dialog_text(std::string_view text) {
    modui::parts::text_label(text, ImGui::GetFontSize(), 0, ::ui::GuiContext::current().style().text_color(),
                             text_id("text", text));
}

void dialog_small_weak_text(std::string_view text) {
    modui::parts::text_label(text, kSmallSize, 0, ::ui::GuiContext::current().style().weak_text_color(),
                             text_id("small", text));
}

bool dialog_link(std::string_view label, std::string_view url) {
    modui::parts::ButtonLook look;
    look.fill = ::ui::Color32{0, 0, 0, 0};
    look.stroke = false;
    look.text_color = ::ui::GuiContext::current().style().hyperlink_color;
    const bool clicked = modui::parts::text_button(text_id("link", label), label, look, true).clicked;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) (void)sys::open_url(url);  // a system without a browser leaves nothing to tell
    return clicked;
}

void dialog_space(float height) { modui::parts::space(height); }

}  // namespace cloud::ui
