#include "app/camera_control.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

uint32_t pixel_edge(float points, float pixels_per_point, uint32_t limit) {
    const float pixels = std::round(points * pixels_per_point);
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
    camera.distance = std::clamp(camera.distance * std::pow(kZoomPerStep, amount), kMinDistance, kMaxDistance);
}

void right_stick_turn(engine::world::Camera& camera, glm::vec2 stick, double dt) {
    if (!camera.free || std::hypot(stick.x, stick.y) <= kRightStickDeadZone) return;
    const float step = static_cast<float>(dt) * kOrbitPerPoint;
    camera.yaw += stick.x * kRightStickYawRate * step;
    camera.pitch = std::clamp(camera.pitch + stick.y * kRightStickPitchRate * step, kMinOrbitPitch, kMaxOrbitPitch);
}

bool is_empty(const editor::GameViewRect& rect) { return !(rect.right > rect.left && rect.bottom > rect.top); }

bool contains(const editor::GameViewRect& rect, glm::vec2 p) {
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

PixelView game_view_pixels(const editor::GameViewRect& rect, float ppp, uint32_t width, uint32_t height) {
    if (is_empty(rect)) return {};
    const uint32_t left = pixel_edge(rect.left, ppp, width), right = pixel_edge(rect.right, ppp, width);
    const uint32_t top = pixel_edge(rect.top, ppp, height), bottom = pixel_edge(rect.bottom, ppp, height);
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

std::array<double, 4> safe_area_inside(const editor::GameViewRect& view, const std::array<float, 4>& safe) {
    const auto [left, top, right, bottom] = safe;
    return {std::max(0.0, double(top) - view.top), std::max(0.0, double(view.right) - right),
            std::max(0.0, double(view.bottom) - bottom), std::max(0.0, double(left) - view.left)};
}

editor::GameViewRect touch_area(const editor::GameViewRect& view, const std::array<float, 4>& safe) {
    const auto [left, top, right, bottom] = safe;
    return {larger(view.left, left), larger(view.top, top), smaller(view.right, right), smaller(view.bottom, bottom)};
}

}  // namespace app
