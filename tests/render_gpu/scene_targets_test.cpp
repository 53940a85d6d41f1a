// The scene renderer's own objects, its view-sized targets and the edges of a frame.
#include "scene_fixture.h"

#include <memory>

#include "engine/core/model.h"
#include "render/render_pass.h"

using namespace render;

using namespace engine::core;

namespace {

using TargetsTest = RendererTest;

// A target that does not exist gives null, so the lists keep the same length and order and can be
// compared index by index.
std::vector<SDL_GPUTexture*> target_handles(const SceneRenderer& r) {
    auto h = [](const std::optional<GpuTexture>& t) { return t ? t->handle() : nullptr; };
    return {h(r.depth), h(r.multisampled_colour), h(r.scene_colour), h(r.bloom_a), h(r.bloom_b)};
}

}  // namespace

TEST_F(TargetsTest, ConstructionMakesTheDefaultObjects) {
    const SceneRenderer& r = renderer();
    EXPECT_EQ(r.shadow_map.width, 2048u);
    EXPECT_EQ(r.shadow_map.height, 2048u);
    EXPECT_EQ(r.white_texture.width, 1u);
    EXPECT_EQ(r.default_instance_buffer.size, 32u);
    EXPECT_TRUE(r.surface_program.transparent);
    EXPECT_FALSE(r.shadow_program.transparent);
    EXPECT_FALSE(r.composite_program.transparent);
    EXPECT_EQ(r.composite_program.fragment_samplers.size(), 2u);
    // The view-sized targets wait for the first update_targets, and the joint texture is not made
    // at construction either.
    EXPECT_FALSE(r.depth || r.scene_colour || r.bloom_a || r.joint_texture);
    // The default textures are queued for the next frame's copy pass.
    EXPECT_GE(device().pending_uploads().size(), 3u);
    // Recording nothing still flushes the queued uploads, so the texture holds its bytes before it
    // is read back.
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    const auto flat = download(device(), r.flat_normal_texture);
    // A normal is stored as n * 0.5 + 0.5, so this pixel is (0, 0, 1), straight out of the
    // surface.
    EXPECT_EQ(flat, (std::vector<uint8_t>{128, 128, 255, 255}));
}

TEST_F(TargetsTest, TargetsFollowTheSizeAndOnlyTheSize) {
    // Bloom works at half size, rounded down: 5 by 3 gives 2 by 1.
    ASSERT_TRUE(renderer().update_targets(device(), 5, 3));
    EXPECT_EQ(renderer().bloom_a->width, 2u);
    EXPECT_EQ(renderer().bloom_a->height, 1u);
    EXPECT_EQ(renderer().scene_colour->width, 5u);
    EXPECT_EQ(bool(renderer().multisampled_colour), device().msaa());
    const auto first = target_handles(renderer());
    ASSERT_TRUE(renderer().update_targets(device(), 5, 3));
    EXPECT_EQ(target_handles(renderer()), first);
    // Only the height changes, yet each target that exists must be a new texture.
    ASSERT_TRUE(renderer().update_targets(device(), 5, 4));
    const auto second = target_handles(renderer());
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i]) {
            // Without MSAA the multisampled target is null both times and is left out of the
            // comparison.
            EXPECT_NE(second[i], first[i]) << "target " << i;
        }
    // Half of 1 rounds down to 0, which no texture may have, so the bloom size is held at 1 or
    // more.
    ASSERT_TRUE(renderer().update_targets(device(), 1, 1));
    EXPECT_EQ(renderer().bloom_a->width, 1u);
    EXPECT_EQ(renderer().bloom_b->height, 1u);
}

TEST_F(TargetsTest, AnEmptyViewLeavesTheWholeTargetBlack) {
    TestScene scene;
    make_test_scene(scene, renderer(), device());
    // The size changes after the camera was set, which leaves the old aspect ratio; that does not
    // matter here, because a view 0 wide shows none of the scene.
    scene.width = 16;
    scene.height = 8;
    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, 0, 8});
    ASSERT_EQ(pixels.size(), 16u * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The channels are unsigned, so a sum of 0 means that each of them is 0.
        ASSERT_EQ(pixels[i] + pixels[i + 1] + pixels[i + 2], 0) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 3], 255);
    }
}

// The smallest target takes the whole frame through its passes, with bloom at its minimum size.
// The exact colour is left open; it only has to be something other than black.
TEST_F(TargetsTest, AOnePixelTargetRenders) {
    TestScene scene;
    make_test_scene(scene, renderer(), device());
    scene.width = scene.height = 1;
    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, 1, 1});
    ASSERT_EQ(pixels.size(), 4u);
    EXPECT_GT(pixels[0] + pixels[1] + pixels[2], 0);
}

TEST_F(TargetsTest, TheClearPassPaintsTheWindowBackground) {
    // The format is fixed instead of the swapchain's, so that the bytes come back in RGBA order
    // and without sRGB encoding.
    auto target = device().create_texture(4, 4, {TextureFormat::Rgba8}, kUsageSampler | kUsageColorTarget, false, false);
    ASSERT_TRUE(target);
    run_commands(device(), [&](SDL_GPUCommandBuffer* cmd) { ASSERT_TRUE(clear_pass(cmd, target->handle())); });
    const auto pixels = download(device(), *target);
    // 0.08, 0.09 and 0.11 of 255, rounded.
    EXPECT_EQ(pixels[0], 20);
    // 0.09 of 255 is 22.95, which must round up to 23 and not be cut to 22.
    EXPECT_EQ(pixels[1], 23);
    EXPECT_EQ(pixels[2], 28);
    EXPECT_EQ(pixels[3], 255);
}

TEST_F(TargetsTest, ModelImagesBecomeMipmappedTexturesInOrder) {
    std::vector<ModelImage> images(2);
    // The images differ in size and in value, so swapped textures would show.
    images[0] = {std::vector<uint8_t>(8 * 4 * 4, 50), 8, 4};
    images[1] = {std::vector<uint8_t>(4, 90), 1, 1};
    auto textures = device().upload_model_images(images);
    ASSERT_TRUE(textures) << textures.error();
    ASSERT_EQ(textures->size(), 2u);
    EXPECT_TRUE((*textures)[0].mipmapped);
    EXPECT_EQ((*textures)[0].width, 8u);
    EXPECT_EQ(download(device(), (*textures)[1]), images[1].pixels);
}

TEST_F(TargetsTest, AFailedModelUploadLeavesNothingQueued) {
    // The renderer's default textures are still queued from construction. They are flushed first,
    // so that anything found in the queue later comes from the failed upload.
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    std::vector<ModelImage> images(2);
    // The first image is valid and comes before the bad one, so its texture and upload have to be
    // withdrawn when the second fails.
    images[0] = {std::vector<uint8_t>(4, 1), 1, 1};
    images[1] = {{}, 20000, 1};  // beyond any GPU's texture size
    auto textures = device().upload_model_images(images);
    ASSERT_FALSE(textures);
    EXPECT_TRUE(textures.error().starts_with("creating a texture: ")) << textures.error();
    EXPECT_TRUE(device().pending_uploads().empty());
    EXPECT_TRUE(device().mipmap_list().empty());
    // A flush after the failure must still succeed, with no entry left that refers to a texture
    // already released.
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
}
