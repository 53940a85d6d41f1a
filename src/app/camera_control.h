#pragma once
// How the player turns and zooms the World's orbit camera, and where the game view lies in
// pixels and in the window's safe area.
#include <array>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "editor/editor.h"
#include "engine/world/world.h"
#include "render/gpu_device.h"
#include "sys/rect.h"

namespace app {

inline constexpr float kOrbitPerPoint = 0.004f;
inline constexpr float kMinOrbitPitch = -0.3f;
inline constexpr float kMaxOrbitPitch = 1.4f;
inline constexpr float kZoomPerStep = 0.9f;
inline constexpr float kMinDistance = 0.5f;
inline constexpr float kMaxDistance = 200.0f;
inline constexpr float kDragThreshold = 8.0f;
inline constexpr float kRightStickDeadZone = 0.2f;
inline constexpr float kRightStickYawRate = -300.0f;
inline constexpr float kRightStickPitchRate = 200.0f;

// Turns a free camera by a pointer motion in points; a fixed camera stays.
void orbit(engine::world::Camera& camera, float dx, float dy);
// Zooms by wheel steps, free camera or not.
void zoom(engine::world::Camera& camera, float amount);
// Turns a free camera by the right stick over one frame; a stick inside the dead zone does nothing.
void right_stick_turn(engine::world::Camera& camera, glm::vec2 stick, double dt);

// No width or no height: nothing of the game shows in it.
bool has_no_area(const sys::Rect& rect);

// The game view in pixels of a target of `width` x `height`: each edge rounded and kept on it.
render::PixelRect game_view_pixels(const sys::Rect& rect, float pixels_per_point, uint32_t width, uint32_t height);

// How far the safe rectangle lies inside the game view, per side: top, right, bottom, left,
// never below 0.
std::array<double, 4> safe_area_inside(const sys::Rect& view, const sys::Rect& safe);

// The part of the game view inside the safe rectangle; an undefined edge takes the other's.
sys::Rect touch_area(const sys::Rect& view, const sys::Rect& safe);

}  // namespace app
