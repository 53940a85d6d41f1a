/*
 * Checks how draw shapes become flat geometry over the game view: where points land, how colours
 * are packed, how text is placed and what is left out. Apart from the direct point and colour
 * checks, shapes go through paint, which runs a GUI frame without a GPU and collects the vertices
 * and clip rectangles of the "overlay" area. Tests then compare these, often reduced to a box by
 * bounds, with positions worked out from kView.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "app/overlay.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

using namespace engine::world;
using app::overlay_colour;
using app::overlay_point;

namespace {

// The view is 800 by 600 and starts away from the window's corner, so code that forgot to add its
// origin would give wrong positions.
const Rect kView{100, 50, 900, 650};
const glm::mat4 kIdentity(1.0f);
constexpr DrawColour kRed{0.9f, 0.2f, 0.2f, 1};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Screen positions count from the view's top-left corner, not the window's.
DrawPosition screen(float x, float y) { return {DrawPosition::Kind::Screen, x, y, 0}; }
DrawPosition world(float x, float y, float z) { return {DrawPosition::Kind::World, x, y, z}; }

// A camera at z = 5 looking at the origin.
glm::mat4 camera() {
    // The aspect ratio matches kView, and the origin lies on the camera's axis, so it must land in
    // the middle of the view.
    return glm::perspective(1.0f, 800.0f / 600.0f, 0.1f, 100.0f) *
           glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0), glm::vec3(0, 1, 0));
}

struct Painted {
    std::vector<ImDrawVert> vertices;
    std::vector<ImVec4> clips;
    bool area = false;  // the "overlay" area painted something
};

// Paints the list in one GUI frame and gathers what the "overlay" area holds.
Painted paint(const std::vector<DrawShape>& list, const Rect& view = kView, const glm::mat4& matrix = kIdentity) {
    // Each call builds its own GUI context, so nothing carries over from one painted list to the
    // next.
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const ui::gui::GuiFrameOutput out = gui.run({1000, 800, 1, 0, {}}, [&] { app::draw_overlay(view, std::nullopt, list, matrix); });
    Painted painted;
    for (const ImDrawList* draw : out.meshes->CmdLists) {
        // ImGui keeps a draw list per window and names its owner, which separates the overlay's
        // vertices from those of other areas.
        if (std::string_view(draw->_OwnerName) != "overlay") continue;
        painted.area = true;
        for (const ImDrawVert& v : draw->VtxBuffer) painted.vertices.push_back(v);
        // ImGui can leave commands that draw no elements; their clip rectangles say nothing about
        // what is painted, so they are skipped.
        for (const ImDrawCmd& cmd : draw->CmdBuffer)
            if (cmd.ElemCount) painted.clips.push_back(cmd.ClipRect);
    }
    return painted;
}

// Starts inside out, so the first vertex sets all four sides. With no vertices it stays that way,
// with infinite sides.
struct Box {
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
};
Box bounds(const Painted& painted) {
    Box box;
    for (const ImDrawVert& v : painted.vertices) {
        box.left = std::min(box.left, v.pos.x), box.right = std::max(box.right, v.pos.x);
        box.top = std::min(box.top, v.pos.y), box.bottom = std::max(box.bottom, v.pos.y);
    }
    return box;
}

}  // namespace

TEST(Overlay, PointsAndColours) {
    EXPECT_EQ(overlay_point(screen(10, 20), kView, kIdentity), glm::vec2(110, 70));
    // With the identity matrix the point is already in the -1 to 1 range: x = 100 + (0.5 + 1) / 2
    // * 800 = 700. The y axis points up there and down on screen, so y = 50 + (1 - 0.5) / 2 * 600
    // = 200.
    EXPECT_EQ(overlay_point(world(0.5f, 0.5f, 0), kView, kIdentity), glm::vec2(700, 200));
    const auto centre = overlay_point(world(0, 0, 0), kView, camera());
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 500, 1e-3);
    EXPECT_NEAR(centre->y, 350, 1e-3);
    EXPECT_FALSE(overlay_point(world(0, 0, 10), kView, camera())) << "behind the camera";
    // At the camera the clip-space w is 0, so there is nothing to divide by; behind it w is
    // negative and would mirror the point into view.
    EXPECT_FALSE(overlay_point(world(0, 0, 5), kView, camera())) << "at the camera";

    // Channels are rounded, not cut off: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(overlay_colour({1, 0.5f, 0, 1}), IM_COL32(255, 128, 0, 255));
    // Channels are clamped before packing, and NaN becomes 0; otherwise a value out of range could
    // not be packed into a byte.
    EXPECT_EQ(overlay_colour({2, -1, kNaN, 0.5f}), IM_COL32(255, 0, 0, 128));
    EXPECT_EQ(overlay_colour(kRed), IM_COL32(230, 51, 51, 255));
}

TEST(Overlay, RectanglesOnScreenAndOverWorldPointsClippedToTheView) {
    const Painted on_screen = paint({{DrawShape::Rect{screen(10, 20), 30, 40, kRed}}});
    // Four vertices mean a plain quad without a soft border, which is why the edges below can be
    // compared exactly.
    ASSERT_EQ(on_screen.vertices.size(), 4u);
    const Box box = bounds(on_screen);
    EXPECT_EQ(box.left, 110);
    EXPECT_EQ(box.top, 70);
    EXPECT_EQ(box.right, 140);
    EXPECT_EQ(box.bottom, 110);
    EXPECT_EQ(on_screen.vertices[0].col, IM_COL32(230, 51, 51, 255));
    ASSERT_EQ(on_screen.clips.size(), 1u);
    // The clip rectangle is the view itself, so shapes reaching past it cannot paint over the rest
    // of the window.
    EXPECT_EQ(on_screen.clips[0].x, 100);
    EXPECT_EQ(on_screen.clips[0].y, 50);
    EXPECT_EQ(on_screen.clips[0].z, 900);
    EXPECT_EQ(on_screen.clips[0].w, 650);

    // Over a world point the rectangle stands on it, centred.
    const Box over = bounds(paint({{DrawShape::Rect{world(0.5f, 0.5f, 0), 30, 40, kRed}}}));
    // The point lands at (700, 200): half of the width 30 goes to each side, and the height 40
    // goes upward from 200 to 160.
    EXPECT_EQ(over.left, 685);
    EXPECT_EQ(over.top, 160);
    EXPECT_EQ(over.right, 715);
    EXPECT_EQ(over.bottom, 200);
}

TEST(Overlay, BehindTheCameraIsSkippedAndAnEmptyViewPaintsNothing) {
    // One point behind the camera drops the whole line or polygon, though its other points are
    // visible; the shape is not cut at the camera.
    const std::vector<DrawShape> behind = {
        {DrawShape::Circle{world(0, 0, 10), 5, kRed}},
        {DrawShape::Line{world(0, 0, 0), world(0, 0, 10), 2, kRed}},
        {DrawShape::Polygon{{screen(0, 0), screen(10, 0), world(0, 0, 10)}, kRed}},
    };
    EXPECT_TRUE(paint(behind, kView, camera()).vertices.empty());

    const std::vector<DrawShape> one = {{DrawShape::Rect{screen(0, 0), 5, 5, kRed}}};
    // A view with zero width or a NaN side must stop the overlay before it opens its area, so the
    // check is on the area and not only on its vertices.
    EXPECT_FALSE(paint(one, Rect{0, 0, 0, 600}).area);
    EXPECT_FALSE(paint(one, Rect{0, 0, 800, kNaN}).area);
}

TEST(Overlay, TextRowsAndTurnedLabels) {
    // Two line feeds: three rows of 14 pixels, the last one empty.
    const Box rows = bounds(paint({{DrawShape::Text{"a\nb\n", screen(0, 0), kRed}}}));
    EXPECT_GE(rows.top, 50);
    // The "b" reaches into the second row, between 64 and 78. The empty third row has no glyphs,
    // so it adds nothing to the box.
    EXPECT_GT(rows.bottom, 50 + 14);
    EXPECT_LE(rows.bottom, 50 + 28);
    // Over a world point the block ends at the point: the first row's top is 3 rows above it.
    const Box above = bounds(paint({{DrawShape::Text{"a\nb\n", world(0.5f, 0.5f, 0), kRed}}}));
    EXPECT_LE(above.bottom, 200);
    // Three rows of 14 make a block of 42 that starts at 158. The "a" must begin in its first row,
    // above 172, which shows that the empty last row counts towards the height.
    EXPECT_GE(above.top, 200 - 42);
    EXPECT_LT(above.top, 200 - 28);
    EXPECT_LT(above.left, 700);
    EXPECT_GT(above.right, 700) << "rows are centred on the point";

    // A quarter turn clockwise about the top-left corner: the text runs downward, left of it.
    const Box flat = bounds(paint({{DrawShape::Label{"label", screen(100, 100), kRed, 0, 20, false}}}));
    // The label's corner is at (200, 150) in the window. The turn swaps width and height, and the
    // text that ran right from x = 200 now lies to its left; half a pixel allows for rounding.
    const Box turned = bounds(paint({{DrawShape::Label{"label", screen(100, 100), kRed, std::numbers::pi_v<float> / 2, 20, false}}}));
    EXPECT_GE(flat.left, 200 - 0.5f);
    EXPECT_GE(flat.top, 150 - 0.5f);
    EXPECT_LE(turned.right, 200 + 0.5f);
    EXPECT_GE(turned.top, 150 - 0.5f);
    EXPECT_NEAR(turned.bottom - turned.top, flat.right - flat.left, 0.5f);
    EXPECT_NEAR(turned.right - turned.left, flat.bottom - flat.top, 0.5f);

    // Centred: the text's box is centred on the point, and the glyphs lie around it.
    const Box centred = bounds(paint({{DrawShape::Label{"label", screen(300, 300), kRed, 0, 20, true}}}));
    EXPECT_LT(centred.left, 400);
    EXPECT_GT(centred.right, 400);
    // The point lands at (400, 350). The tolerance is a few pixels because the glyphs do not fill
    // the text's box evenly.
    EXPECT_NEAR((centred.left + centred.right) / 2, 400, 3);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 350, 4);
}

TEST(Overlay, NonFiniteAndHugeShapesPaintWithoutFault) {
    const float huge = 1e30f;
    // Bad numbers appear in positions, sizes, angles and colours, beside very long text and a huge
    // font size. Whether a given shape is drawn or skipped is left open here.
    const std::vector<DrawShape> list = {
        {DrawShape::Rect{screen(kNaN, 0), 10, 10, kRed}},
        {DrawShape::Rect{screen(0, 0), INFINITY, 10, kRed}},
        {DrawShape::Circle{screen(10, 10), huge, kRed}},
        {DrawShape::Circle{screen(10, 10), kNaN, kRed}},
        {DrawShape::Circle{screen(10, 10), -5, kRed}},
        {DrawShape::Line{screen(0, 0), screen(10, 10), -5, kRed}},
        {DrawShape::Line{screen(0, 0), screen(10, 10), huge, kRed}},
        {DrawShape::Line{screen(0, 0), screen(huge, -huge), 2, kRed}},
        {DrawShape::Polygon{{screen(0, 0), screen(kNaN, 0), screen(0, 10)}, kRed}},
        {DrawShape::Text{std::string(100000, 'x') + "\n" + std::string(10, '\n'), screen(-huge, 0), kRed}},
        {DrawShape::Label{"big", screen(10, 10), {kNaN, kNaN, kNaN, kNaN}, kNaN, 1e6f, true}},
        {DrawShape::Rect{world(kNaN, 0, 0), 10, 10, kRed}},
    };
    const Painted painted = paint(list, kView, camera());
    // The view itself is valid, so the area must open; this also shows that the list reached the
    // painting code.
    EXPECT_TRUE(painted.area);
    for (const ImDrawVert& v : painted.vertices) {
        // Only NaN is ruled out. Very large coordinates may remain, since the clip rectangle
        // limits what shows.
        EXPECT_FALSE(std::isnan(v.pos.x) || std::isnan(v.pos.y));
    }
}
