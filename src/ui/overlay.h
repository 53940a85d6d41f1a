#pragma once
// The painter of the frame's draw list: the shapes that mods queued, over the game view.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "engine/world/draw_shape.h"
#include "engine/world/records.h"

namespace ui {

// Where a draw position lands in GUI pixels: a screen point offset by the view's corner, a
// world point projected into the view, or nothing for a world point behind the camera.
std::optional<glm::vec2> overlay_point(const engine::world::DrawPosition& position, const engine::world::Rect& view,
                                       const glm::mat4& view_projection);

// The GUI's packed 8-bit colour (unmultiplied sRGB), each component clamped to 0..1.
uint32_t overlay_colour(const engine::world::DrawColour& colour);

// Paints every shape in list order on the GUI area "overlay", clipped to the game view (GUI
// logical pixels); the list is left as it is.
void log_overlay(const std::vector<engine::world::DrawShape>& draw_list, const engine::world::Rect& view,
                 const glm::mat4& view_projection);

}  // namespace ui
