#include "cloud/ui/dialog_body.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace cloud::ui {
namespace {

constexpr ImGuiWindowFlags kModal = ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_AlwaysAutoResize;

// Enters once more an open pop-up that its owner has already drawn this frame, so that what
// follows nests in it; one not drawn yet keeps the dialog waiting, as drawing it first would
// leave it empty or bring back one that its owner has let go.
bool enter_again(const ImGuiPopupData& popup) {
    ImGuiWindow* window = popup.Window;
    if (!window || window->LastFrameActive != ImGui::GetFrameCount()) return false;
    if (ImGui::Begin(window->Name, nullptr, window->Flags)) return true;
    ImGui::EndPopup();
    return false;
}

void draw_dialog(ImGuiID id, float max_width, const std::function<void()>& content) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const float width = dialog_width(screen.x, max_width);
    const float padding = ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSizeConstraints({width + 2 * padding, 0}, {width + 2 * padding, std::max(screen.y, 1.0f)});
    if (!ImGui::BeginPopupEx(id, kModal)) return;
    dialog_body(width, dialog_height_limit(screen.y), content);
    ImGui::EndPopup();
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
    const int base = g.BeginPopupStack.Size;
    int level = base;
    while (level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId != id) ++level;
    const bool open = level < g.OpenPopupStack.Size;
    if (!due) {
        // The toolkit keeps a modal open until told otherwise, and an open one holds back the rest.
        if (open) ImGui::ClosePopupToLevel(level, true);
        return;
    }
    // A pop-up opened beside another of its level would close that one, so the dialog goes
    // inside the ones open below it: each is entered again (its contents stay as drawn) and the
    // dialog lies above them all, taking the input while they keep theirs for after.
    const int below = open ? level : g.OpenPopupStack.Size;
    int entered = 0;
    while (base + entered < below && enter_again(g.OpenPopupStack[base + entered])) ++entered;
    if (base + entered == below) {
        if (!open) ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
        draw_dialog(id, max_width, content);
    }
    for (; entered > 0; --entered) ImGui::EndPopup();
}

}  // namespace cloud::ui
