#pragma once
// A small lit scene for the renderer tests: a ground slab and a cube under a low sun, put
// straight into the renderer's caches the way the World sync leaves them.
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

#include "gpu_env.h"
#include "render/scene_renderer.h"

struct TestScene {
    engine::world::World world;
    render::SceneView camera;
    uint32_t width = 128, height = 96;
};

// A unit cube centred on the origin in the 80-byte vertex layout, with 32-bit indices.
render::GpuPrimitive make_cube(render::GpuDevice& device, glm::vec4 srgb_colour);

// Ground slab (model 0) and a red cube (model 1) with a sun from +x, seen from above and in front.
TestScene make_test_scene(render::SceneRenderer& renderer, render::GpuDevice& device);

// Renders the scene into a texture of the swapchain format and returns its pixels as RGBA.
std::vector<uint8_t> render_scene(render::SceneRenderer& renderer, render::GpuDevice& device, const TestScene& scene,
                                  render::ViewRect view);

// The pixel that a world point lands on.
glm::ivec2 project(const TestScene& scene, glm::vec3 point);

// A test suite that shares one scene renderer: making one compiles every default shader.
class SceneTest : public GpuTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite() { renderer_.reset(); }
    void SetUp() override {
        GpuTest::SetUp();
        ASSERT_NE(renderer_, nullptr);
    }
    render::SceneRenderer& renderer() { return *renderer_; }

private:
    static std::unique_ptr<render::SceneRenderer> renderer_;
};

// Compares RGBA pixels with the reference PNG `name` under tests/fixtures/render_gpu: the
// references were rendered by this code on lavapipe and looked at, and the tolerance (mean
// channel difference below 1.5, under 1 % of channels more than 24 apart) allows for
// rasteriser differences between driver versions.
void expect_reference_image(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            const std::string& name);
