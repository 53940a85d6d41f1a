// The frame passes on the software driver: a lit scene into an offscreen target, read back.
#include <cmath>
#include <memory>

#include "scene_fixture.h"

using namespace render;

TEST_F(RendererTest, ALitSceneMatchesItsReferenceImage) {
    TestScene scene;
    make_test_scene(scene, renderer(), device());
    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, scene.width, scene.height});
    ASSERT_EQ(pixels.size(), size_t(scene.width) * scene.height * 4);
    write_png("scene.png", scene.width, scene.height, pixels);

    // Ground in the cube's shadow (the sun is low in +x) is darker than open ground.
    const glm::vec3 shadowed = pixel_at(pixels, scene.width, project(scene, {-1.2f, 0, 0}));
    const glm::vec3 lit = pixel_at(pixels, scene.width, project(scene, {1.8f, 0, 1.2f}));
    EXPECT_GT(luminance(lit), luminance(shadowed) + 30) << "lit " << lit.x << " shadowed " << shadowed.x;
    // The cube's sunlit side is red; the sky above the horizon is blue and opaque.
    const glm::vec3 cube_side = pixel_at(pixels, scene.width, project(scene, {0.5f, 0.5f, 0.2f}));
    EXPECT_GT(cube_side.r, cube_side.g + 40);
    const glm::vec3 sky = pixel_at(pixels, scene.width, {scene.width / 2, 1});
    EXPECT_GT(sky.b, sky.r);
    for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255);

    expect_reference_image(pixels, scene.width, scene.height, "scene.png");
}
