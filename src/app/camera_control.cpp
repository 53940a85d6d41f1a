/*
 * Moves the orbit camera from drags, zoom steps and the right stick, and converts view rectangles
 * between points, pixels and safe-area insets. Turning applies only to a free camera, while zoom
 * works on any. Pitch and distance are clamped on every change made here; yaw is left unbounded.
 */
#include "app/camera_control.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

uint32_t pixel_edge(float points, float pixels_per_point, uint32_t limit) {
    const float pixels = std::round(points * pixels_per_point);
    // The negated test also catches NaN, and both bounds are checked before the cast, which is
    // undefined for values out of range.
    if (!(pixels > 0)) return 0;
    return pixels >= float(limit) ? limit : static_cast<uint32_t>(pixels);
}

// fmax/fmin take the defined value when one side is NaN.
float larger(float a, float b) { return std::fmax(a, b); }
float smaller(float a, float b) { return std::fmin(a, b); }

}  // namespace

void orbit(engine::world::Camera& camera, float dx, float dy) {
    if (!camera.free) return;
    camera.yaw -= dx * kOrbitPerPoint;
    camera.pitch = std::clamp(camera.pitch + dy * kOrbitPerPoint, kMinOrbitPitch, kMaxOrbitPitch);
}

void zoom(engine::world::Camera& camera, float amount) {
    // Steps multiply, so two steps of 1 equal one of 2 as long as no limit is hit.
    camera.distance = std::clamp(camera.distance * std::pow(kZoomPerStep, amount), kMinDistance, kMaxDistance);
}

void right_stick_turn(engine::world::Camera& camera, glm::vec2 stick, double dt) {
    if (!camera.free || std::hypot(stick.x, stick.y) <= kRightStickDeadZone) return;
    // Scaling by dt makes the turn independent of frame rate; the stick rates thus count drag
    // points per second.
    const float step = static_cast<float>(dt) * kOrbitPerPoint;
    camera.yaw += stick.x * kRightStickYawRate * step;
    camera.pitch = std::clamp(camera.pitch + stick.y * kRightStickPitchRate * step, kMinOrbitPitch, kMaxOrbitPitch);
}

bool has_no_area(const sys::Rect& rect) { return !(rect.max_x > rect.min_x && rect.max_y > rect.min_y); }

render::PixelRect game_view_pixels(const sys::Rect& rect, float ppp, uint32_t width, uint32_t height) {
    if (has_no_area(rect)) return {};
    // Edges are rounded rather than sizes, so views sharing an edge meet without a gap: at scale
    // 1.5, an edge at 101 becomes 152 for both.
    const uint32_t left = pixel_edge(rect.min_x, ppp, width), right = pixel_edge(rect.max_x, ppp, width);
    const uint32_t top = pixel_edge(rect.min_y, ppp, height), bottom = pixel_edge(rect.max_y, ppp, height);
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

std::array<double, 4> safe_area_inside(const sys::Rect& view, const sys::Rect& safe) {
    const auto [left, top, right, bottom] = safe;
    // The insets come in the order top, right, bottom, left, and are 0 where the safe area reaches
    // past the view.
    return {std::max(0.0, double(top) - view.min_y), std::max(0.0, double(view.max_x) - right),
            std::max(0.0, double(view.max_y) - bottom), std::max(0.0, double(left) - view.min_x)};
}

sys::Rect touch_area(const sys::Rect& view, const sys::Rect& safe) {
    const auto [left, top, right, bottom] = safe;
    // Rectangles that do not overlap give crossed edges, which has_no_area recognises.
    return {larger(view.min_x, left), larger(view.min_y, top), smaller(view.max_x, right), smaller(view.max_y, bottom)};
}

}  // namespace app
