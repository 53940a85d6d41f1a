/*
 * Builds a small lit World, renders it offscreen and checks the pixels that come back. A scene is
 * filled natively, synced into a SceneRenderer and drawn into a texture, which is downloaded after
 * the GPU has finished and put into RGBA order. Tests then find the pixel of a world point through
 * the scene's own camera, or compare the whole frame with a stored image. The sync has to come
 * before the render, and the camera must be set after the scene's size, because its aspect ratio
 * is computed once.
 */
#include "scene_fixture.h"

#include <stb_image.h>

#include <cmath>
#include <memory>

using namespace render;

// Fixtures that override this must call it before they use renderer().
void RendererTest::SetUp() {
    GpuTest::SetUp();
    auto made = SceneRenderer::create(device());
    ASSERT_TRUE(made) << made.error();
    renderer_ = std::make_unique<SceneRenderer>(std::move(*made));
}

void TestScene::look(glm::vec3 eye, glm::vec3 target) {
    camera.eye = eye;
    camera.look_at = target;
    // The ZO projection maps depth to 0..1, the range that SDL's GPU API clips to. The aspect is
    // taken from the size at this moment, 128 / 96 = 1.33 by default, and does not follow later
    // changes.
    camera.view_proj = glm::perspectiveRH_ZO(glm::radians(50.0f), float(width) / float(height), 0.1f, 100.0f) *
                       glm::lookAtRH(eye, target, {0, 1, 0});
}

void light_test_scene(TestScene& scene) {
    auto& lighting = scene.world.lighting;
    lighting.sun_color = {1.0f, 0.96f, 0.9f, 3.0f};
    lighting.sky_color = {0.45f, 0.65f, 0.95f, 0.5f};
    lighting.ground_color = {0.35f, 0.3f, 0.25f, 0.3f};
    // The vector points towards the sun, about 42 degrees above the horizon. A cube 1 high throws
    // a shadow 1 / 0.9 = 1.1 long towards -x, from the cube's side at -0.5 to about -1.6.
    lighting.sun_direction = {1.0f, 0.9f, 0.0f};
    scene.world.bloom_strength = 0.3f;
    scene.world.ssao_strength = 1.0f;
}

void fill_test_scene(TestScene& scene) {
    light_test_scene(scene);
    // The slab is 0.1 thick and centred at -0.05, so its top lies at y = 0; the cube, placed at
    // 0.5, stands exactly on it.
    const uint64_t ground = add_model(scene.world, box_model({8, 0.1f, 8}, {0, -0.05f, 0}, {0.7f, 0.7f, 0.7f, 1}));
    const uint64_t cube = add_model(scene.world, box_model({1, 1, 1}, {0, 0, 0}, {0.8f, 0.15f, 0.1f, 1}));
    add_actor(scene.world, ground, {0, 0, 0});
    add_actor(scene.world, cube, {0, 0.5f, 0});
    scene.look({0, 4, 6}, {0, 0, 0});
}

void make_test_scene(TestScene& scene, SceneRenderer& renderer, GpuDevice& device) {
    fill_test_scene(scene);
    sync(renderer, device, scene.world);
}

void sync(SceneRenderer& renderer, GpuDevice& device, engine::world::World& world) {
    const auto synced = renderer.sync_world(device, world);
    EXPECT_TRUE(synced) << synced.error();
}

std::vector<uint8_t> render_scene(SceneRenderer& renderer, GpuDevice& device, const TestScene& scene, PixelRect view) {
    auto target = device.create_texture(scene.width, scene.height, device.swapchain_format(),
                                        kUsageSampler | kUsageColorTarget, false, false);
    EXPECT_TRUE(target) << target.error();
    if (!target) return {};
    run_commands(device, [&](SDL_GPUCommandBuffer* cmd) {
        auto done = renderer.render(device, cmd, target->handle(), scene.width, scene.height, view, scene.world,
                                    scene.camera);
        EXPECT_TRUE(done) << done.error();
    });
    std::vector<uint8_t> pixels = download(device, *target);
    // Bytes 0 and 2 trade places, so 10, 20, 30, 255 becomes 30, 20, 10, 255. Callers and
    // reference images can then rely on one order whatever the swapchain uses.
    if (device.swapchain_format().kind == TextureFormat::Bgra8 ||
        device.swapchain_format().kind == TextureFormat::Bgra8Srgb)
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

glm::ivec2 project(const TestScene& scene, glm::vec3 point) {
    // The point must lie in front of the camera and inside the view, as the result is not clamped.
    // Clip space has y up and rows count downwards, hence the flip: at 128 by 96 the centre lands
    // on (64, 48) and y = 1 on row 0.
    const glm::vec4 clip = scene.camera.view_proj * glm::vec4(point, 1);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {int((ndc.x * 0.5f + 0.5f) * float(scene.width)), int((0.5f - ndc.y * 0.5f) * float(scene.height))};
}

glm::vec3 pixel_at(const std::vector<uint8_t>& pixels, uint32_t width, glm::ivec2 p) {
    const size_t i = (size_t(p.y) * width + size_t(p.x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

void expect_reference_image(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            const std::string& name) {
    int w = 0, h = 0, channels = 0;
    const std::string path = std::string(MORVIC_TEST_FIXTURES "/render_gpu/") + name;
    // Asking for 4 channels makes stb expand any PNG to RGBA, so the sizes are comparable. The
    // deleter frees the image on the early returns of the assertions too.
    std::unique_ptr<uint8_t, void (*)(void*)> reference(stbi_load(path.c_str(), &w, &h, &channels, 4),
                                                        stbi_image_free);
    ASSERT_NE(reference, nullptr) << "missing reference image " << path;
    ASSERT_EQ(w, int(width));
    ASSERT_EQ(h, int(height));
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
    double total = 0;
    size_t far_off = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int d = std::abs(int(pixels[i]) - int(reference.get()[i]));
        total += d;
        if (d > 24) ++far_off;
    }
    // The mean catches a slight shift of the whole frame, the count below a strong change in a
    // small spot. At 128 by 96 there are 49152 channels, alpha included, so fewer than 491 may be
    // far off.
    EXPECT_LT(total / double(pixels.size()), 1.5) << name << ": mean channel difference";
    EXPECT_LT(far_off, pixels.size() / 100) << name << ": channels more than 24 apart";
}
