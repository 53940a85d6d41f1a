/*
 * Checks the small conversions between GUI output and the renderer: the scale, scissor rectangles,
 * buffer sizes and texture ids.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/gui/draws.h"
#include "ui/gui/gui.h"

using namespace ui::gui;

TEST(GuiScale, NativeScaleFallsBackToOneForUnusableDisplayScales) {
    EXPECT_EQ(ui::gui::native_scale(1, 1.5f), 1.5f);
    EXPECT_EQ(ui::gui::native_scale(2, 1.5f), 2.0f);
    // The unusable value counts as 1, which then wins over the smaller 0.5.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(ui::gui::native_scale(0.5f, bad), 1.0f) << bad;
    EXPECT_EQ(ui::gui::native_scale(2, 0.0f), 2.0f);
}

TEST(GuiDraws, ScissorRounding) {
    // Edges are rounded and clamped to the target, then stored as position and size: top 2.5
    // becomes 3, bottom 700 becomes 600, so the height is 597.
    EXPECT_EQ(ui::gui::scissor_for({-3.4f, 2.5f, 900.6f, 700}, 800, 600), (ui::gui::ScissorRect{0, 3, 800, 597}));
    EXPECT_EQ(ui::gui::scissor_for({900, 10, 1000, 20}, 800, 600), std::nullopt);
    // Both 10 and 10.4 round to 10, leaving no width and so no scissor.
    EXPECT_EQ(ui::gui::scissor_for({10, 10, 10.4f, 20}, 800, 600), std::nullopt);
}

TEST(GuiDraws, BufferCapacityIsPowerOfTwoFrom1024) {
    EXPECT_EQ(ui::gui::gui_buffer_capacity(1), 1024u);
    EXPECT_EQ(ui::gui::gui_buffer_capacity(1000), 1024u);
    EXPECT_EQ(ui::gui::gui_buffer_capacity(1024), 1024u);
    EXPECT_EQ(ui::gui::gui_buffer_capacity(1025), 2048u);
    EXPECT_EQ(ui::gui::gui_buffer_capacity(70000), 131072u);
}

TEST(GuiTextures, IdsSurviveTheToolkitsPointer) {
    for (ui::gui::TextureId id : {ui::gui::TextureId::managed(0), ui::gui::TextureId::managed(42), ui::gui::TextureId::user(7)})
        EXPECT_EQ(ui::gui::TextureId::from_imgui(id.to_imgui()), id);
    EXPECT_NE(ui::gui::TextureId::managed(7).to_imgui(), ui::gui::TextureId::user(7).to_imgui());
}
