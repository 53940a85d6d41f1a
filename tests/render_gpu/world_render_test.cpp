// A World filled the way mods fill it, synced and drawn on the software driver: a posed rig
// with a hat on its head bone, a set of animated instances, a morphed box, a transparent box
// in front of an opaque one and a mod shader fed by a mod uniform.
#include <cmath>
#include <memory>

#include "scene_fixture.h"

using namespace render;

using namespace engine::core;
using engine::world::Actor;
using engine::world::Instances;

namespace {

constexpr const char* kTintFragment = R"(#version 330 core
in vec3 v_world;
uniform vec4 u_tint;
uniform vec3 u_camera_pos;
out vec4 frag;
void main() {
    frag = vec4(u_tint.rgb, length(u_camera_pos - v_world));
}
)";

using WorldRenderTest = RendererTest;

// The box with a target "Tall" that lifts its upper half by `lift`.
engine::core::Model tall_box(float lift) {
    engine::core::Model model = box_model({0.6f, 0.6f, 0.6f}, {0, 0.3f, 0}, {0.2f, 0.7f, 0.3f, 1});
    engine::core::MorphTarget tall{"Tall", {}};
    for (uint32_t v = 0; v < model.primitives[0].vertices.size(); ++v)
        if (model.primitives[0].vertices[v].position.y > 0.5f) tall.deltas.push_back({v, {0, lift, 0}, {0, 0, 0}});
    model.primitives[0].morph_targets.push_back(tall);
    model.primitives[0].weights = {0};
    return model;
}

// A lit scene of `width` x `height` pixels on a grey ground slab `ground` wide and deep.
void ground_scene(TestScene& scene, uint32_t width, uint32_t height, glm::vec2 ground) {
    scene.width = width;
    scene.height = height;
    light_test_scene(scene);
    add_actor(scene.world, add_model(scene.world, box_model({ground.x, 0.1f, ground.y}, {0, -0.05f, 0}, {0.7f, 0.7f, 0.7f, 1})),
              {0, 0, 0});
}

}  // namespace

TEST_F(WorldRenderTest, ASyncedWorldMatchesItsReferenceImage) {
    TestScene scene;
    ground_scene(scene, 192, 128, {14, 10});
    auto& world = scene.world;

    const uint64_t rig = add_model(world, rig_model());
    const rune::Value figure = add_actor(world, rig, {-2, 0, 0.5f});
    object<Actor>(figure).time = 0.5;  // clip "left" half way: the head leans 45 degrees to -x
    const uint64_t hat_model = add_model(world, box_model({0.5f, 0.3f, 0.5f}, {0, 0, 0}, {0.1f, 0.2f, 0.9f, 1}));
    const rune::Value hat = add_actor(world, hat_model, {0, 1.15f, 0});
    object<Actor>(hat).attach = engine::world::Attachment{object<Actor>(figure).id, "Head"};
    const uint64_t marker_model = add_model(world, box_model({0.6f, 0.2f, 0.6f}, {0, 0.1f, 0}, {0.9f, 0.1f, 0.1f, 1}));
    const rune::Value marker = add_actor(world, marker_model, {0, 0, 0});
    object<Actor>(marker).attach = engine::world::Attachment{object<Actor>(figure).id, "Tail"};

    const rune::Value crowd = add_instances(world, rig, 100);
    {
        Instances& set = object<Instances>(crowd);
        for (size_t i = 0; i < 100; ++i) {
            const float x = -4.5f + 0.45f * float(i % 20), z = -2.0f - 0.5f * float(i / 20);
            std::copy_n(std::array<float, 8>{x, 0, z, 0, 0.3f, 1, 1, 1}.begin(), 8, set.data.begin() + i * 8);
            set.anim[i] = {float(i % 2), 0.1f * float(i % 10), 1};
        }
    }

    const rune::Value grown = add_actor(world, add_model(world, tall_box(0.8f)), {-0.5f, 0, 0.5f});
    object<Actor>(grown).morph_overrides["Tall"] = 1.0f;

    add_actor(world, add_model(world, box_model({0.8f, 0.8f, 0.8f}, {0, 0.4f, 0}, {0.95f, 0.95f, 0.9f, 1})),
              {1, 0, -0.3f});
    engine::core::Model glass = box_model({0.6f, 0.6f, 0.3f}, {0, 0.4f, 0}, {0.2f, 0.4f, 1.0f, 0.5f});
    glass.primitives[0].alpha_blend = true;
    add_actor(world, add_model(world, std::move(glass)), {1, 0, 0.6f});

    world.shaders.push_back({0, "tint", std::nullopt, std::string(kTintFragment)});
    const rune::Value tinted = add_actor(world, add_model(world, box_model({0.7f, 0.7f, 0.7f}, {0, 0.35f, 0}, {1, 1, 1, 1})),
                                         {2.5f, 0, 0.3f});
    object<Actor>(tinted).shader = 0;
    object<Actor>(tinted).uniforms.set("u_tint", {engine::world::UniformValue::Kind::Floats, {0.1f, 1.0f, 0.2f, 1.0f}});

    scene.look({0.2f, 3.0f, 6.0f}, {0.2f, 0.6f, -0.6f});
    sync(renderer(), device(), world);
    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, scene.width, scene.height});
    ASSERT_EQ(pixels.size(), size_t(scene.width) * scene.height * 4);
    write_png("world.png", scene.width, scene.height, pixels);

    // The hat follows the leaning head: it sits up and to the -x side of the figure.
    const float lean = std::sqrt(0.5f);
    const glm::vec3 hat_centre = glm::vec3(-2, 1, 0.5f) + 1.15f * glm::vec3(-lean, lean, 0);
    const glm::vec3 hat_pixel = pixel_at(pixels, scene.width, project(scene, hat_centre));
    EXPECT_GT(hat_pixel.b, hat_pixel.r + 40) << "hat " << hat_pixel.r << "," << hat_pixel.g << "," << hat_pixel.b;
    // The marker on a bone the figure lacks sits at the figure's feet.
    const glm::vec3 marker_pixel = pixel_at(pixels, scene.width, project(scene, {-2, 0.15f, 0.8f}));
    EXPECT_GT(marker_pixel.r, marker_pixel.g + 60);
    // The morphed box reaches above its unmorphed top of 0.6.
    const glm::vec3 tall_pixel = pixel_at(pixels, scene.width, project(scene, {-0.5f, 1.2f, 0.8f}));
    EXPECT_GT(tall_pixel.g, tall_pixel.b + 20);
    // The mod shader paints its uniform's green.
    const glm::vec3 tinted_pixel = pixel_at(pixels, scene.width, project(scene, {2.5f, 0.5f, 0.65f}));
    EXPECT_GT(tinted_pixel.g, tinted_pixel.r + 80);
    // The opaque box shows through the transparent one, tinted blue.
    const glm::vec3 glass_pixel = pixel_at(pixels, scene.width, project(scene, {1, 0.45f, 0.75f}));
    EXPECT_GT(glass_pixel.b, glass_pixel.r + 20);
    EXPECT_GT(glass_pixel.r, 60);

    // The reference was rendered by this code on lavapipe and looked at.
    expect_reference_image(pixels, scene.width, scene.height, "world.png");
}

// Three figures of one rig stepped with a fixed dt: one half way through a crossfade from a
// bent head to an upright one, one walking with an upper-body layer bending its head over the
// walk's lean, and one walking with no layer to show the walk alone.
TEST_F(WorldRenderTest, CrossfadesAndLayersPoseTheDrawnFigures) {
    const float s = 0.7071068f;                       // a quarter turn about +Z: the head bends to -x
    const float ls = 0.2164396f, lc = 0.9762960f;     // 25 degrees about -Z: the walk leans to +x
    TestScene scene;
    ground_scene(scene, 160, 128, {10, 10});
    auto& world = scene.world;
    const uint64_t rig = add_model(
        world, column_rig({{"idle", {{2, {0, 0, 0, 1, 0, 0, 0, 1}}}},
                           {"bent", {{2, {0, 0, s, s, 0, 0, s, s}}}},
                           {"walk", {{1, {0, 0, -ls, lc, 0, 0, -ls, lc}}}}},
                          "figure.glb"));

    const rune::Value fading = add_actor(world, rig, {-1.8f, 0, 0});
    Actor& a = object<Actor>(fading);
    a.fade = 0;
    ASSERT_TRUE(a.play("bent"));
    a.fade = 1.0;
    ASSERT_TRUE(a.play("idle"));

    const rune::Value layered = add_actor(world, rig, {0, 0, -1});
    Actor& b = object<Actor>(layered);
    b.walk_to(0, 10);
    ASSERT_TRUE(b.set_layer("upper", "bent", "Head", 1.0, false));

    const rune::Value walking = add_actor(world, rig, {1.8f, 0, -1});
    object<Actor>(walking).walk_to(1.8f, 10);

    for (int frame = 0; frame < 30; ++frame) world.tick(1.0 / 60.0);
    ASSERT_TRUE(a.prev.has_value());
    EXPECT_NEAR(a.blend, 0.5, 1e-6);
    EXPECT_EQ(b.clips[b.current].name, "walk");
    EXPECT_NEAR(b.z, -1 + 1.4 * 0.5, 1e-6);
    EXPECT_EQ(b.yaw, 0.0);

    scene.look({0, 2.0f, 5.0f}, {0, 0.9f, -0.4f});
    sync(renderer(), device(), world);
    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, scene.width, scene.height});
    ASSERT_EQ(pixels.size(), size_t(scene.width) * scene.height * 4);
    write_png("actor_blends.png", scene.width, scene.height, pixels);

    // The figure's shaded orange, told from the grey ground and the blue sky by red above blue.
    const auto figure_at = [&](glm::vec3 point) {
        const glm::vec3 p = pixel_at(pixels, scene.width, project(scene, point));
        return p.r > p.b + 20;
    };
    // Half way through the fade the head leans 45 degrees: neither upright nor flat.
    const float half = std::sqrt(0.5f);
    EXPECT_TRUE(figure_at(glm::vec3(-1.8f, 1, 0.2f) + 0.8f * glm::vec3(-half, half, 0)));
    EXPECT_FALSE(figure_at({-1.8f, 1.8f, 0.2f}));
    EXPECT_FALSE(figure_at({-2.6f, 1.0f, 0.2f}));
    // The walk leans the hips 25 degrees to +x; the layer bends the head a quarter turn back
    // from there, while the walk alone keeps the head in line with the hips.
    const float lean = glm::radians(25.0f);
    const glm::vec3 hips_dir(std::sin(lean), std::cos(lean), 0);
    const glm::vec3 head_dir(-std::cos(lean), std::sin(lean), 0);
    const glm::vec3 b_root(0, 0, float(b.z) + 0.2f);
    EXPECT_TRUE(figure_at(b_root + 0.5f * hips_dir));
    EXPECT_TRUE(figure_at(b_root + hips_dir + 0.7f * head_dir));
    EXPECT_FALSE(figure_at(b_root + 1.7f * hips_dir));
    const glm::vec3 c_root(1.8f, 0, float(b.z) + 0.2f);
    EXPECT_TRUE(figure_at(c_root + 1.7f * hips_dir));

    // The reference was rendered by this code on lavapipe and looked at.
    expect_reference_image(pixels, scene.width, scene.height, "actor_blends.png");
}

// A figure walking toward the camera, stepped with a fixed dt, reaching with its left hand for
// a point ahead of its shoulder and turning its head toward a point up to its right.
TEST_F(WorldRenderTest, AWalkingFigureReachesAndLooks) {
    TestScene scene;
    ground_scene(scene, 160, 128, {10, 10});
    auto& world = scene.world;
    const rune::Value figure = add_actor(world, add_model(world, figure_model()), {0, 0, -1});
    Actor& actor = object<Actor>(figure);
    actor.walk_to(0, 10);
    const glm::vec3 reach(0.45f, 1.45f, 0.0f), look(-1.5f, 2.3f, 2.5f);

    // The targets follow the walk, a fixed distance ahead, as a script setting them every frame.
    for (int frame = 0; frame < 60; ++frame) {
        const glm::vec3 ahead(0, 0, float(actor.z) + 0.45f);
        actor.set_ik_target("LeftArm", "LeftForeArm", "LeftHand", reach + ahead, {0.35f, -1.0f, -0.45f});
        actor.look_target = look + glm::vec3(0, 0, float(actor.z));
        world.tick(1.0 / 60.0);
    }
    ASSERT_EQ(actor.ik_targets.size(), 1u);
    EXPECT_NEAR(actor.ik_targets[0].weight, 1 - std::pow(11.0 / 12.0, 60), 1e-4);
    EXPECT_NEAR(actor.z, -1 + 1.4, 1e-6);

    scene.look({2.4f, 1.9f, 2.4f}, {0, 1.1f, 0.4f});
    sync(renderer(), device(), world);
    // Posed as asked: the hand all but on its target, the head turned toward the look point.
    const ActorPose& pose = renderer().pose_cache.at(actor.id);
    const Model& model = *world.models[actor.model].model;
    const glm::vec3 hand(pose.model_matrix * pose.node_matrices[*model.find_node("LeftHand")][3]);
    EXPECT_LT(glm::length(hand - actor.ik_targets[0].target), 0.03f);
    const glm::vec3 facing = glm::mat3(pose.node_matrices[*model.find_node("head")]) * glm::vec3(0, 0, 1);
    EXPECT_LT(facing.x, -0.3f) << "turned to the figure's right";
    EXPECT_GT(facing.y, 0.1f) << "and up";

    const auto pixels = render_scene(renderer(), device(), scene, {0, 0, scene.width, scene.height});
    ASSERT_EQ(pixels.size(), size_t(scene.width) * scene.height * 4);
    write_png("figure_reach.png", scene.width, scene.height, pixels);
    const glm::vec3 hand_pixel = pixel_at(pixels, scene.width, project(scene, hand));
    EXPECT_GT(hand_pixel.b, hand_pixel.r + 40) << "the blue hand at its target";

    // The reference was rendered by this code on lavapipe and looked at.
    expect_reference_image(pixels, scene.width, scene.height, "figure_reach.png");
}
