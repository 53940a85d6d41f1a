// A real GUI frame on the software Vulkan driver: built, tessellated, uploaded and drawn over
// a "scene" in an offscreen target that is read back and written as gui-frame.png.
#include <stb_image_write.h>

#include "gui_pass_fixture.h"

using namespace ui::gui;

TEST_F(GuiPassTest, WindowWithFallbackGlyphsIsDrawnOverTheScene) {
    auto body = glyph_window;
    // The frame has to be built and uploaded before draw() runs, because the pass draws what this
    // call left in draws().
    ASSERT_TRUE(gui_->run_frame(window_, *device_, body));
    ASSERT_FALSE(gui_->draws().empty());
    const render::GpuTexture frame_target = target();
    const std::vector<std::uint8_t> pixels = draw(frame_target);
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    stbi_write_png("gui-frame.png", kWidth, kHeight, 4, pixels.data(), kWidth * 4);

    // This point lies outside the window, so the green of the scene must come through unchanged:
    // an almost black result would mean the pass had cleared the target.
    const auto scene = pixel(pixels, 400, 300);
    EXPECT_LT(scene[0], 10);
    EXPECT_GT(scene[1], 100);
    EXPECT_LT(scene[2], 10);
    // A point inside the window but away from its text. Red must be near 0x1e, which is 30, and
    // the limit on green shows that the scene, with green above 100, is covered.
    const auto window_body = pixel(pixels, 300, 150);
    EXPECT_NEAR(window_body[0], 30, 6) << "the theme's surface colour";  // #1e222a
    EXPECT_LT(window_body[1], 60);

    // Text: bright pixels (the muted label colour #a5a8b0) inside the window's first line
    // (the glyphs render, fallbacks too).
    int bright = 0, bright_symbols = 0;
    for (std::uint32_t y = 40; y < 62; ++y)
        for (std::uint32_t x = 24; x < 316; ++x) {
            const auto p = pixel(pixels, x, y);
            // The threshold separates text from its ground: the label colour #a5a8b0 is (165, 168,
            // 176), above 140 in all three channels, while the window fill (30, 34, 42) is far
            // below it.
            if (p[0] > 140 && p[1] > 140 && p[2] > 140) {
                ++bright;
                if (x > 48 && x < 60) ++bright_symbols;  // where the play symbol sits
            }
        }
    // Both are lower bounds, not exact counts, so small differences in how glyph edges are
    // smoothed do not matter.
    EXPECT_GT(bright, 80);
    EXPECT_GT(bright_symbols, 5);
}

TEST_F(GuiPassTest, BuffersGrowToPowersOfTwoAndNeverShrink) {
    // One 10 x 10 quad of rectangles per call: 4 vertices (80 bytes) and 6 indices each.
    auto rects = [](int count) {
        // The count is captured by value because the returned function runs after rects has
        // returned. Forty rectangles fill a row before the next one starts 10 pixels lower.
        return [count] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            for (int i = 0; i < count; ++i) list->AddRectFilled({float(i % 40) * 10, float(i / 40) * 10},
                                                                {float(i % 40) * 10 + 8, float(i / 40) * 10 + 8}, 0xFFFFFFFF);
        };
    };
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(12)));  // 960 bytes
    EXPECT_EQ(gui_->vertex_capacity(), 1024u);
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(13)));  // 1040 bytes
    EXPECT_EQ(gui_->vertex_capacity(), 2048u);
    ASSERT_TRUE(gui_->run_frame(window_, *device_, rects(2)));
    // Two rectangles need just 160 bytes, yet the capacity reached by the frame before stays.
    EXPECT_EQ(gui_->vertex_capacity(), 2048u);
    // Thirteen rectangles have 78 indices, at most 312 bytes with four-byte indices, so 1024 is
    // the starting size and not a result of growth.
    EXPECT_EQ(gui_->index_capacity(), 1024u);
}

TEST_F(GuiPassTest, NoDrawsLeavesTheSceneAndGameViewIsAtLeastOnePixel) {
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [] {}));
    EXPECT_TRUE(gui_->draws().empty());
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    EXPECT_GT(pixel(pixels, 10, 10)[1], 100);

    // A size of 0 x 0 is raised to one pixel each way, since a GPU texture can't have an empty
    // side. Asking again with 1 x 1 under the same key is therefore the same request and must
    // return an equal result.
    auto view = gui_->game_view_texture(*device_, 5, 0, 0);
    ASSERT_TRUE(view) << view.error();
    const ui::gui::GuiTexture* texture = gui_->texture(ui::gui::TextureId::user(5));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->texture.width, 1u);
    auto same = gui_->game_view_texture(*device_, 5, 1, 1);
    EXPECT_EQ(*same, *view);
}

TEST_F(GuiPassTest, FreedTextureLivesUntilAfterThePass) {
    // Two by two pixels of four bytes make the 16 bytes, all 255, so the image is opaque white.
    ui::gui::ImageDelta image{2, 2, std::vector<std::uint8_t>(16, 255), ui::gui::TextureFilter::Nearest, std::nullopt};
    ui::gui::TextureId id;
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [&] { id = gui_->context().add_image(image); }));
    ASSERT_NE(gui_->texture(id), nullptr);
    EXPECT_EQ(gui_->texture(id)->sampler, ui::gui::TextureFilter::Nearest);
    // The image is freed in the same frame that draws it. The draw list already refers to the
    // texture by then, so the release has to wait until the pass has used it.
    ASSERT_TRUE(gui_->run_frame(window_, *device_, [&] {
        ImGui::GetForegroundDrawList()->AddImage(id.to_imgui(), {0, 0}, {50, 50});
        gui_->context().free_image(id);
    }));
    EXPECT_NE(gui_->texture(id), nullptr) << "still bound by this frame's pass";
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target);
    EXPECT_EQ(pixel(pixels, 10, 10)[0], 255) << "the white image was drawn";
    // The pass inside draw() has run by now, and the texture held back for it is gone.
    EXPECT_EQ(gui_->texture(id), nullptr);
}
