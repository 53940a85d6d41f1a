#pragma once
// A small lit scene for the renderer tests: a ground slab and a cube under a low sun, put into
// a World natively and brought onto the GPU by the World sync.
#include <memory>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "gpu_env.h"
#include "render/scene_renderer.h"
#include "world_scene.h"

// A test with a scene renderer of its own, made fresh for it, so no cache outlives the test.
class RendererTest : public GpuTest {
protected:
    void SetUp() override;
    render::SceneRenderer& renderer() { return *renderer_; }
    std::unique_ptr<render::SceneRenderer> renderer_;
};

struct TestScene {
    engine::world::World world;
    render::SceneView camera;
    uint32_t width = 128, height = 96;

    // The camera at `eye` looking at `target`, 50 degrees high.
    void look(glm::vec3 eye, glm::vec3 target);
};

// A low warm sun from +x, a blue sky, mild bloom and ambient occlusion.
void light_test_scene(TestScene& scene);

// Ground slab (model 0) and a red cube (model 1) with a sun from +x, seen from above and in
// front; not yet synced.
void fill_test_scene(TestScene& scene);

// The same, synced into the renderer.
void make_test_scene(TestScene& scene, render::SceneRenderer& renderer, render::GpuDevice& device);

// Syncs the World and fails the test on an error.
void sync(render::SceneRenderer& renderer, render::GpuDevice& device, engine::world::World& world);

// Renders the scene into a texture of the swapchain format and returns its pixels as RGBA.
std::vector<uint8_t> render_scene(render::SceneRenderer& renderer, render::GpuDevice& device, const TestScene& scene,
                                  render::PixelRect view);

// The pixel that a world point lands on.
glm::ivec2 project(const TestScene& scene, glm::vec3 point);

// The colour of pixel `p` in RGBA pixels `width` wide.
glm::vec3 pixel_at(const std::vector<uint8_t>& pixels, uint32_t width, glm::ivec2 p);

// Relative luminance of a colour, with Rec. 709's weights.
float luminance(glm::vec3 c);

// Compares RGBA pixels with the reference PNG `name` under tests/fixtures/render_gpu: the
// references were rendered by this code on lavapipe and looked at, and the tolerance (mean
// channel difference below 1.5, under 1 % of channels more than 24 apart) allows for
// rasteriser differences between driver versions.
void expect_reference_image(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            const std::string& name);
