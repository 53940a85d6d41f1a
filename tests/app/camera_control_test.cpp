// Turning and zooming the orbit camera, and the game view's pixels and safe area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/camera_control.h"

using engine::world::Camera;

TEST(CameraControl, OrbitTurnsAFreeCameraAndKeepsThePitchInRange) {
    Camera camera;
    // Each unit of movement turns 0.004 radians: 100 lowers the yaw from 0 to -0.4, and 50 raises
    // the pitch from its starting 0.35 by 0.2.
    app::orbit(camera, 100, 50);
    EXPECT_FLOAT_EQ(camera.yaw, -0.4f);
    EXPECT_FLOAT_EQ(camera.pitch, 0.35f + 0.2f);
    // 10000 would add 40 radians, so the pitch stops at its limits of 1.4 upwards and -0.3
    // downwards.
    app::orbit(camera, 0, 10000);
    EXPECT_FLOAT_EQ(camera.pitch, 1.4f);
    app::orbit(camera, 0, -10000);
    EXPECT_FLOAT_EQ(camera.pitch, -0.3f);

    // A camera that is not free ignores turning and keeps both angles as they were.
    camera.free = false;
    app::orbit(camera, 100, 100);
    EXPECT_FLOAT_EQ(camera.yaw, -0.4f);
    EXPECT_FLOAT_EQ(camera.pitch, -0.3f);
}

TEST(CameraControl, ZoomMultipliesTheDistanceWithinRangeEvenForAFixedCamera) {
    Camera camera;
    camera.free = false;
    app::zoom(camera, 1);
    // One step takes a tenth off the starting distance of 3. From 0.52 that would give 0.468, so
    // the lower limit of 0.5 applies; zooming out from 190 stops at 200.
    EXPECT_FLOAT_EQ(camera.distance, 2.7f);
    camera.distance = 0.52f;
    app::zoom(camera, 1);
    EXPECT_FLOAT_EQ(camera.distance, 0.5f);
    camera.distance = 190;
    app::zoom(camera, -5);
    EXPECT_FLOAT_EQ(camera.distance, 200);
}

TEST(CameraControl, RightStickTurnsOutsideTheDeadZoneOnly) {
    Camera camera;
    // This push is only about 0.18 long and must not turn the camera, so a stick resting slightly
    // off centre causes no drift.
    app::right_stick_turn(camera, {0.15f, 0.1f}, 1.0);
    EXPECT_FLOAT_EQ(camera.yaw, 0);
    EXPECT_FLOAT_EQ(camera.pitch, 0.35f);
    // The last argument is the elapsed time: full deflection turns the yaw 1.2 radians a second
    // and the pitch 0.8, hence 0.4 in half a second.
    app::right_stick_turn(camera, {1, 0}, 1.0);
    EXPECT_FLOAT_EQ(camera.yaw, -1.2f);
    app::right_stick_turn(camera, {0, 1}, 0.5);
    EXPECT_FLOAT_EQ(camera.pitch, 0.35f + 0.4f);
    camera.free = false;
    app::right_stick_turn(camera, {1, 0}, 1.0);
    EXPECT_FLOAT_EQ(camera.yaw, -1.2f);
}

TEST(CameraControl, EyeLimitsAScriptSetPitch) {
    Camera camera;
    camera.pitch = 3;  // set by a script, outside the orbit range
    const glm::vec3 eye = camera.eye({1, 2, 3});
    // The eye uses a pitch of at most 1.55, just short of a quarter turn (about 1.571), so it
    // never stands straight above the point it looks at.
    EXPECT_NEAR(eye.y, 2 + 3 * std::sin(1.55f), 1e-5);
    EXPECT_NEAR(eye.z, 3 + 3 * std::cos(1.55f), 1e-5);
    EXPECT_NEAR(eye.x, 1, 1e-6);
}

TEST(GameViewPixels, RoundsEachEdgeAndKeepsItOnTheTarget) {
    EXPECT_EQ(app::game_view_pixels({0, 0, 640, 360}, 2, 1280, 720), (render::PixelRect{0, 0, 1280, 720}));
    // Edges are scaled and rounded before the size is taken: 10.25 * 2 = 20.5 becomes 21 and
    // 100.75 * 2 = 201.5 becomes 202, so the width is 202 - 21 = 181.
    EXPECT_EQ(app::game_view_pixels({10.25f, 20.25f, 100.75f, 50.5f}, 2, 1280, 720),
              (render::PixelRect{21, 41, 181, 60}));  // halves round away from zero
    EXPECT_EQ(app::game_view_pixels({-50, -10, 2000, 900}, 1, 1280, 720), (render::PixelRect{0, 0, 1280, 720}));
    EXPECT_EQ(app::game_view_pixels({100, 100, 100, 200}, 1, 1280, 720), (render::PixelRect{}));  // empty
    // A view wholly to the right of the target is pushed onto its edge, leaving no width but
    // keeping its height.
    EXPECT_EQ(app::game_view_pixels({1500, 0, 1600, 10}, 1, 1280, 720), (render::PixelRect{1280, 0, 0, 10}));
}

TEST(SafeArea, IsHowFarTheSafeRectangleLiesInsideTheView) {
    const sys::Rect view{0, 0, 1280, 720};
    const std::array<double, 4> inside = app::safe_area_inside(view, {44, 20, 1240, 700});
    EXPECT_EQ(inside, (std::array<double, 4>{20, 40, 20, 44}));  // top, right, bottom, left
    // A safe rectangle reaching beyond the view gives zero insets, not negative ones.
    const std::array<double, 4> none = app::safe_area_inside({100, 100, 200, 200}, {0, 0, 1280, 720});
    EXPECT_EQ(none, (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(TouchArea, IntersectsTheViewWithTheSafeRectangle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const sys::Rect area = app::touch_area({0, 10, 800, 600}, {20, 0, nan, 500});
    EXPECT_FLOAT_EQ(area.min_x, 20);
    EXPECT_FLOAT_EQ(area.min_y, 10);
    EXPECT_FLOAT_EQ(area.max_x, 800);  // the undefined edge takes the view's
    EXPECT_FLOAT_EQ(area.max_y, 500);
}
