#include "cloud/ui/dialog_body.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace cloud::ui {
namespace {

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_AlwaysAutoResize;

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

}  // namespace cloud::ui
