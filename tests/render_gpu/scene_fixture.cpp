#include "scene_fixture.h"

#include <stb_image.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/world/api/object_types.h"
#include "render/model.h"

using namespace render;

GpuPrimitive make_cube(GpuDevice& device, glm::vec4 srgb_colour) {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            glm::vec3 n(0), u(0), v(0);
            n[axis] = side;
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            const uint32_t base = uint32_t(vertices.size());
            for (auto [a, b] : std::array<std::pair<float, float>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                Vertex vertex;
                vertex.position = 0.5f * (n + a * u + b * v);
                vertex.normal = n;
                vertex.uv = {a, b};
                vertices.push_back(vertex);
            }
            indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    Model model = Model::from_mesh(std::move(vertices), std::move(indices));
    model.primitives[0].base_color_factor = srgb_colour;
    model.primitives[0].metallic = 0.0f;
    model.primitives[0].roughness = 0.8f;
    auto uploaded = device.upload_model_meshes(model.primitives);
    EXPECT_TRUE(uploaded) << uploaded.error();
    return std::move(uploaded->front());
}

TestScene make_test_scene(SceneRenderer& renderer, GpuDevice& device) {
    TestScene scene;
    auto& lighting = scene.world.lighting;
    lighting.sun_color = {1.0f, 0.96f, 0.9f, 3.0f};
    lighting.sky_color = {0.45f, 0.65f, 0.95f, 0.5f};
    lighting.ground_color = {0.35f, 0.3f, 0.25f, 0.3f};
    lighting.sun_direction = {1.0f, 0.9f, 0.0f};
    scene.world.bloom_strength = 0.3f;
    scene.world.ssao_strength = 1.0f;

    renderer.model_cache.clear();
    renderer.model_cache.emplace_back(GpuModel{});
    renderer.model_cache[0]->primitives.push_back(make_cube(device, {0.7f, 0.7f, 0.7f, 1.0f}));
    renderer.model_cache.emplace_back(GpuModel{});
    renderer.model_cache[1]->primitives.push_back(make_cube(device, {0.8f, 0.15f, 0.1f, 1.0f}));
    for (uint64_t model : {0, 1}) {
        engine::world::Actor actor;
        actor.id = model + 1;
        actor.model = model;
        scene.world.actors.push_back({0, engine::world::host_object(std::move(actor))});
    }
    renderer.pose_cache.clear();
    ActorPose ground;
    ground.model = 0;
    ground.node_matrices = {glm::mat4(1)};
    ground.model_matrix = glm::scale(glm::translate(glm::mat4(1), {0, -0.05f, 0}), {8, 0.1f, 8});
    renderer.pose_cache[1] = ground;
    ActorPose cube;
    cube.model = 1;
    cube.node_matrices = {glm::mat4(1)};
    cube.model_matrix = glm::translate(glm::mat4(1), {0, 0.5f, 0});
    renderer.pose_cache[2] = cube;

    scene.camera.eye = {0, 4, 6};
    scene.camera.look_at = {0, 0, 0};
    scene.camera.view_proj = glm::perspectiveRH_ZO(glm::radians(50.0f), float(scene.width) / float(scene.height), 0.1f, 100.0f) *
                             glm::lookAtRH(scene.camera.eye, scene.camera.look_at, {0, 1, 0});
    return scene;
}

std::vector<uint8_t> render_scene(SceneRenderer& renderer, GpuDevice& device, const TestScene& scene, ViewRect view) {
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
    if (device.swapchain_format().kind == TextureFormat::Bgra8 ||
        device.swapchain_format().kind == TextureFormat::Bgra8Srgb)
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

glm::ivec2 project(const TestScene& scene, glm::vec3 point) {
    const glm::vec4 clip = scene.camera.view_proj * glm::vec4(point, 1);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {int((ndc.x * 0.5f + 0.5f) * float(scene.width)), int((0.5f - ndc.y * 0.5f) * float(scene.height))};
}

std::unique_ptr<SceneRenderer> SceneTest::renderer_;

void SceneTest::SetUpTestSuite() {
    if (!gpu_env().device) return;
    auto made = SceneRenderer::create(*gpu_env().device);
    ASSERT_TRUE(made) << made.error();
    renderer_ = std::make_unique<SceneRenderer>(std::move(*made));
}

void expect_reference_image(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                            const std::string& name) {
    const std::string path = std::string(MORVIC_TEST_FIXTURES "/render_gpu/") + name;
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> reference(stbi_load(path.c_str(), &w, &h, &channels, 4),
                                                        stbi_image_free);
    ASSERT_NE(reference, nullptr) << "missing reference image " << path;
    ASSERT_EQ(w, int(width));
    ASSERT_EQ(h, int(height));
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h) * 4);
    double total = 0;
    size_t far_off = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int d = std::abs(int(pixels[i]) - int(reference.get()[i]));
        total += d;
        if (d > 24) ++far_off;
    }
    EXPECT_LT(total / double(pixels.size()), 1.5) << name << ": mean channel difference";
    EXPECT_LT(far_off, pixels.size() / 100) << name << ": channels more than 24 apart";
}
