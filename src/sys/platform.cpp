#include "sys/platform.h"

#include <imgui.h>

#include "editor/editor.h"
#include "engine/world/world.h"
#include "ui/overlay.h"

namespace sys {
namespace {

// The game view in GUI points: the editor's view of it, or else the whole window.
engine::world::Rect game_view(const app::FrameContext& frame) {
    if (const auto& rect = frame.editor.game_view_rect)
        return {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return {0, 0, size.x, size.y};
}

}  // namespace

void draw_frame_ui(app::FrameContext& frame) {
    ui::log_overlay(frame.world.draw_list, game_view(frame), frame.view_projection);
}

}  // namespace sys
