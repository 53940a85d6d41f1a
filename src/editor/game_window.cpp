/*
 * Draws the game's texture in a floating ImGui window and reports back through the Editor. The
 * stored pip_rect feeds the first placement and is then overwritten each call with the window's
 * actual rectangle. The picture's rectangle and layer are written for code that needs to know
 * where the game view lies on screen.
 */
#include "editor/game_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/window_layout.h"
#include "ui/gui/panel_parts.h"
#include "ui/gui/textures.h"

namespace editor {

namespace {
constexpr std::uint64_t kGamePicture = 1;  // the user texture the shell renders the game into
constexpr float kMinWidth = 160, kMinHeight = 90;
constexpr float kMinPictureWidth = 80, kMinPictureHeight = 45;
}  // namespace

void game_window(Editor& editor, const sys::Rect& bounds) {
    const sys::Rect initial = game_window_initial_rect(editor.pip_rect, bounds);
    ImGui::SetNextWindowPos({initial.min_x, initial.min_y}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({initial.width(), initial.height()}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints({kMinWidth, kMinHeight}, {FLT_MAX, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {2, 2});
    bool open = editor.pip_open;
    // ImGui takes the window's identity from "###game_pip" alone, so the visible title can change
    // freely. With NoSavedSettings no place is kept in ImGui's settings, so the first-use position
    // above applies in every run.
    const bool content = ImGui::Begin("Game###game_pip", &open,
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    ui::gui::keep_window_inside(bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y);
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    editor.pip_rect = sys::Rect{at.x, at.y, at.x + size.x, at.y + size.y};
    // Begin returns false when the window's contents are not visible; the view rectangle and layer
    // then keep their earlier values.
    if (content) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        const ImVec2 picture{std::max(avail.x, kMinPictureWidth), std::max(avail.y, kMinPictureHeight)};
        const ImVec2 top_left = ImGui::GetCursorScreenPos();
        // Only senses hovering; clicks reach nothing.
        ImGui::Dummy(picture);
        ImGui::GetWindowDrawList()->AddImage(ui::gui::TextureId::user(kGamePicture).to_imgui(), top_left,
                                             {top_left.x + picture.x, top_left.y + picture.y});
        editor.game_view_rect = sys::Rect{top_left.x, top_left.y, top_left.x + picture.x, top_left.y + picture.y};
        editor.game_view_layer = GameViewLayer{ImGui::GetCurrentWindowRead()->ID, 0};
    }
    // End has to run whatever Begin returned.
    ImGui::End();
    editor.pip_open = open;
}

}  // namespace editor
