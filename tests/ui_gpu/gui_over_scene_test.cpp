// A GUI window with fallback-font glyphs over the real 3D view (sky, sun, bloom and the
// tone-mapped composite), read back and compared with a reference image.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "gui_pass_fixture.h"
#include "render/scene_renderer.h"

TEST_F(GuiPassTest, WindowOverTheSceneMatchesItsReferenceImage) {
    auto renderer = render::SceneRenderer::create(*device_);
    ASSERT_TRUE(renderer) << renderer.error();
    engine::world::World world;
    world.lighting.sun_color = {1.0f, 0.95f, 0.9f, 3.0f};
    world.lighting.sky_color = {0.45f, 0.65f, 0.95f, 0.5f};
    world.lighting.ground_color = {0.35f, 0.3f, 0.25f, 0.3f};
    world.lighting.sun_direction = {0.6f, 0.25f, -1.0f};
    world.bloom_strength = 0.3f;
    render::SceneView camera;
    camera.eye = {0, 1, 0};
    camera.look_at = {0.4f, 1.1f, -1};
    camera.view_proj = glm::perspectiveRH_ZO(glm::radians(60.0f), float(kWidth) / float(kHeight), 0.1f, 100.0f) *
                       glm::lookAtRH(camera.eye, camera.look_at, {0, 1, 0});

    ASSERT_TRUE(gui_->run_frame(window_, *device_, glyph_window));
    const render::GpuTexture frame_target = target();
    const auto pixels = draw(frame_target, [&](SDL_GPUCommandBuffer* cmd, const render::GpuTexture& t) {
        auto done = renderer->render(*device_, cmd, t.handle(), kWidth, kHeight, {0, 0, kWidth, kHeight}, world,
                                     camera);
        EXPECT_TRUE(done) << done.error();
    });
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    stbi_write_png("gui-over-scene.png", kWidth, kHeight, 4, pixels.data(), kWidth * 4);

    // The reference was drawn by this code on lavapipe and looked at; the tolerance allows for
    // rasteriser and font-hinting differences between driver versions.
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<std::uint8_t, void (*)(void*)> reference(
        stbi_load(MORVIC_TEST_FIXTURES "/ui_gpu/gui-over-scene.png", &w, &h, &channels, 4), stbi_image_free);
    ASSERT_NE(reference, nullptr) << "missing reference image";
    ASSERT_EQ(w, int(kWidth));
    ASSERT_EQ(h, int(kHeight));
    auto difference = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        double total = 0;
        size_t far_off = 0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (size_t i = (size_t(y) * kWidth + x0) * 4; i < (size_t(y) * kWidth + x1) * 4; ++i) {
                const int d = std::abs(int(pixels[i]) - int(reference.get()[i]));
                total += d;
                if (d > 32) ++far_off;
            }
        return std::pair(total / (double(x1 - x0) * (y1 - y0) * 4), far_off);
    };
    const auto [mean, far_off] = difference(0, 0, kWidth, kHeight);
    EXPECT_LT(mean, 1.5) << "mean channel difference";
    EXPECT_LT(far_off, pixels.size() / 200) << "channels more than 32 apart";
    // The line of glyphs is a small part of the image, so a glyph drawn wrongly is checked
    // there: the fonts are rasterised on the CPU, only sampling and blending may differ.
    EXPECT_LT(difference(24, 40, 316, 62).second, 24u) << "channels more than 32 apart in the line of glyphs";
}
