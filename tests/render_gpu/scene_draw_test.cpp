// The scene draw recorded draw by draw: which program, buffers and uniform values each draw of
// a synced World hands the GPU, in which order.
#include <cstring>
#include <memory>

#include "render/render_pass.h"
#include "scene_fixture.h"

using namespace render;

using namespace engine::core;
using engine::world::Actor;
using engine::world::Instances;
using engine::world::World;

namespace {

// The colour is read straight from u_time, a uniform that the draw fills by itself, so a test can
// see in one slot both the built-in value and an actor's override of it.
constexpr const char* kTimeFragment = R"(#version 330 core
uniform float u_time;
out vec4 frag;
void main() {
    frag = vec4(u_time);
}
)";

// Each test fills its own empty World and then calls record_pass, which may be called again after
// the World has changed. The target size of 32 by 32 is arbitrary for these tests, since they look
// at recorded draws and not at pixels.
class DrawTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The targets do not exist until this call, and record_pass dereferences the depth and
        // colour ones.
        ASSERT_TRUE(renderer_->update_targets(device(), 32, 32));
    }
    // Syncs the World and records one pass of it.
    std::vector<DrawRecord> record_pass(bool shadow, glm::vec3 camera = {0, 0, 10}) {
        // The sync comes before run_commands, because run_commands flushes the pending uploads
        // ahead of the callback; what the sync queued is then on the GPU before the pass is
        // recorded.
        sync(renderer(), device(), world);
        std::vector<DrawRecord> records;
        run_commands(device(), [&](SDL_GPUCommandBuffer* cmd) {
            DepthTarget depth;
            std::optional<ColourTarget> colour;
            // The shadow pass has a depth target only, so `colour` stays empty for it.
            if (shadow) {
                depth.texture = renderer().shadow_map.handle();
            } else {
                depth.texture = renderer().depth->handle();
                colour.emplace();
                // All attachments of a pass must have the same sample count, so with MSAA the pass
                // draws into the multisampled texture and without it into the plain one.
                colour->texture =
                    (device().msaa() ? *renderer().multisampled_colour : *renderer().scene_colour).handle();
            }
            auto pass = begin_render_pass(cmd, colour, depth);
            // A failed assertion leaves only this lambda. The command buffer is still submitted
            // and record_pass returns an empty list, which the callers notice by its size.
            ASSERT_TRUE(pass) << pass.error();
            // Both matrices are the identity, as no test here depends on the projection. 2.5 is
            // the time that arrives as u_time, and the pointer to `records` is what makes the pass
            // report its draws.
            DrawContext context{glm::mat4(1), glm::mat4(1), camera, &world.lighting, 2.5f, &renderer(), *pass,
                                cmd, nullptr, shadow, &records};
            renderer().draw_pass(context, world);
            SDL_EndGPURenderPass(*pass);
        });
        return records;
    }

    // Adds a new model on each call, so actors that should share one must keep the returned id.
    // Blending follows `transparent` alone, whatever the alpha in `colour`, so a see-through cube
    // is asked for with both.
    uint64_t cube(glm::vec4 colour = {1, 1, 1, 1}, bool transparent = false) {
        Model model = box_model({1, 1, 1}, {0, 0, 0}, colour);
        model.primitives[0].alpha_blend = transparent;
        return add_model(world, std::move(model));
    }

    World world;
};

// A uniform's floats as the draw wrote them into one stage's block.
std::vector<float> uniform(const UniformBlock& block, const std::vector<uint8_t>& bytes, const std::string& name,
                           size_t count) {
    auto slot = block.layout.find(name);
    if (slot == block.layout.end()) slot = block.layout.find("_b_" + name);  // how booleans are declared
    if (slot == block.layout.end()) {
        ADD_FAILURE() << "no uniform " << name;
        return {};
    }
    // The floats are copied as they lie in the block, without regard to padding. That suits
    // matrices and arrays of vec4, which are packed tightly, and `count` must not reach past the
    // end of the block.
    std::vector<float> values(count);
    std::memcpy(values.data(), bytes.data() + slot->second.offset, count * sizeof(float));
    return values;
}
std::vector<float> fragment_uniform(const DrawRecord& draw, const std::string& name, size_t count = 1) {
    return uniform(draw.program->fragment_uniforms, draw.fragment_uniforms, name, count);
}
// An int or bool uniform, which is stored as a 32-bit integer.
int32_t int_uniform(const UniformBlock& block, const std::vector<uint8_t>& bytes, const std::string& name) {
    // The four bytes pass through a float untouched and are copied back as bits, not converted: a
    // stored 8 would read as a tiny fraction as a float but comes out as 8 here. A missing uniform
    // gives 0, with the failure already reported.
    const std::vector<float> raw = uniform(block, bytes, name, 1);
    int32_t value = 0;
    if (!raw.empty()) std::memcpy(&value, raw.data(), 4);
    return value;
}
int32_t fragment_int(const DrawRecord& draw, const std::string& name) {
    return int_uniform(draw.program->fragment_uniforms, draw.fragment_uniforms, name);
}

}  // namespace

// The pass without lamps comes first, to show that the count and the first slot are zero rather
// than left unset.
TEST_F(DrawTest, TwelvePointLightsSendTheFirstEight) {
    add_actor(world, cube(), {0, 0, 0});
    auto draws = record_pass(false);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(fragment_int(draws[0], "u_point_count"), 0);
    EXPECT_EQ(fragment_uniform(draws[0], "u_point_pos", 4), std::vector<float>(4, 0.0f));

    // Lamp i has i as its x and 10 + i as its last value, so the contents of a slot tell which
    // lamp landed there.
    for (int i = 0; i < 12; ++i)
        world.lighting.point_lights.push_back({"p", 0, float(i), 1, 2, 5, 1, 0.5f, 0.25f, float(10 + i)});
    draws = record_pass(false);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(fragment_int(draws[0], "u_point_count"), 8);
    const std::vector<float> positions = fragment_uniform(draws[0], "u_point_pos", 8 * 4);
    const std::vector<float> colours = fragment_uniform(draws[0], "u_point_col", 8 * 4);
    // Eight vec4s are 32 floats, so the last slot starts at 28. It must hold lamp 7: x is 7 in the
    // positions, and 10 + 7 = 17 is the fourth component in the colours.
    EXPECT_EQ(std::vector<float>(positions.begin() + 28, positions.end()), (std::vector<float>{7, 1, 2, 5}));
    EXPECT_EQ(std::vector<float>(colours.begin() + 28, colours.end()), (std::vector<float>{1, 0.5f, 0.25f, 17}));
}

// Four opaque actors are drawn in list order: one with a working shader, one with the same shader
// and its own u_time, one whose shader does not compile and one whose shader index does not exist.
TEST_F(DrawTest, AModUniformOverridesTheBuiltInValueAndAFailedShaderDrawsWithTheSurfaceProgram) {
    world.shaders.push_back({0, "time [draw test]", std::nullopt, std::string(kTimeFragment)});
    world.shaders.push_back({0, "broken [draw test]", std::nullopt, std::string("#version 330 core\nnope\n")});
    const rune::Value timed = add_actor(world, cube(), {0, 0, 0});
    object<Actor>(timed).shader = 0;
    const rune::Value overridden = add_actor(world, cube(), {0, 0, 0});
    object<Actor>(overridden).shader = 0;
    // Only this actor's value changes. It shares the program with the first actor, so 42 here and
    // 2.5 there show that the override does not leak between draws.
    object<Actor>(overridden).uniforms.set("u_time", {engine::world::UniformValue::Kind::Floats, {42}});
    const rune::Value broken = add_actor(world, cube(), {0, 0, 0});
    object<Actor>(broken).shader = 1;
    const rune::Value out_of_range = add_actor(world, cube(), {0, 0, 0});
    // The World has two shaders and no textures, so neither 7 nor 3 names an entry; the actor must
    // still be drawn.
    object<Actor>(out_of_range).shader = 7;
    object<Actor>(out_of_range).texture = 3;
    const auto draws = record_pass(false);
    ASSERT_EQ(draws.size(), 4u);
    // The shader cache is indexed like world.shaders, so entry 0 is the program built from
    // kTimeFragment.
    const ProgramPipelines* mod = renderer().shader_cache[0].built();
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(draws[0].program, mod);
    EXPECT_EQ(fragment_uniform(draws[0], "u_time"), std::vector<float>{2.5f});
    EXPECT_EQ(fragment_uniform(draws[1], "u_time"), std::vector<float>{42});
    EXPECT_EQ(draws[2].program, &renderer().surface_program);
    EXPECT_EQ(draws[3].program, &renderer().surface_program);
    // The pipeline is bound when it changes and only then.
    EXPECT_TRUE(draws[0].bound);
    // The draws use the mod program twice and then the surface program twice, so a bind is due at
    // draws 0 and 2 only.
    EXPECT_FALSE(draws[1].bound);
    EXPECT_TRUE(draws[2].bound);
    EXPECT_FALSE(draws[3].bound);
}

TEST_F(DrawTest, TheShadowPassDrawsOnlyOpaqueSurfacesWithTheShadowProgram) {
    // This entry brings no source of its own. The actor and the instance set both name it, yet the
    // shadow pass must use the shadow program for them.
    world.shaders.push_back({0, "plain [draw test]", std::nullopt, std::nullopt});
    const rune::Value shaded = add_actor(world, cube(), {0, 0, 0});
    object<Actor>(shaded).shader = 0;
    add_actor(world, cube({1, 1, 1, 0.5f}, true), {0, 0, 0});
    const rune::Value set = add_instances(world, cube(), 4);
    object<Instances>(set).shader = 0;
    const auto draws = record_pass(true);
    ASSERT_EQ(draws.size(), 2u) << "the transparent actor casts no shadow";
    for (const DrawRecord& draw : draws) {
        EXPECT_EQ(draw.program, &renderer().shadow_program);
        // The shadow map is the depth target of this very pass, and a texture must not be sampled
        // while it is being rendered to.
        for (const auto& binding : draw.fragment_samplers) EXPECT_NE(binding.texture, renderer().shadow_map.handle());
    }
    // The set comes after the actors, and its four instances go out in one draw.
    EXPECT_EQ(draws[1].instance_count, 4u);
}

// From the default camera at z = 10 the distances are 2 for `near`, 30 for `far` and 3 for both
// ties. Farthest first gives far, tie_a, tie_b, near, where only a stable order keeps tie_a ahead
// of tie_b.
TEST_F(DrawTest, TransparentActorsDrawFarthestFirstAndTiesKeepListOrder) {
    const uint64_t glass = cube({1, 1, 1, 0.5f}, true);
    const rune::Value near = add_actor(world, glass, {0, 0, 8});
    const rune::Value tie_a = add_actor(world, glass, {3, 0, 10});
    const rune::Value far = add_actor(world, glass, {0, 0, -20});
    const rune::Value tie_b = add_actor(world, glass, {-3, 0, 10});
    const auto draws = record_pass(false);
    ASSERT_EQ(draws.size(), 4u);
    std::vector<float> xs, zs;
    for (const DrawRecord& draw : draws) {
        const auto model = uniform(draw.program->vertex_uniforms, draw.vertex_uniforms, "u_model", 16);
        // The matrix is stored column by column, so its translation sits in elements 12 to 14: x
        // at 12 and z at 14. The ties share z = 10 and are told apart by x, 3 against -3.
        xs.push_back(model[12]);
        zs.push_back(model[14]);
    }
    EXPECT_EQ(zs, (std::vector<float>{-20, 10, 10, 8}));
    EXPECT_EQ(xs, (std::vector<float>{0, 3, -3, 0}));
    EXPECT_EQ(fragment_int(draws[0], "u_alpha_blend"), 1);
}

TEST_F(DrawTest, InstanceSetsDrawOnceForAllInstancesAndMorphedActorsUseTheirBuffer) {
    const uint64_t box = cube();
    const rune::Value set = add_instances(world, box, 6);
    add_instances(world, box, 0);  // no instances: not drawn
    Model morphing = box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1});
    // One target that moves vertex 0 up by 1, at weight 0.5, is enough to make the actor need
    // morphed vertices.
    morphing.primitives[0].morph_targets.push_back({"Open", {{0, {0, 1, 0}, {0, 0, 0}}}});
    morphing.primitives[0].weights = {0.5f};
    const rune::Value morphed = add_actor(world, add_model(world, std::move(morphing)), {0, 0, 0});
    auto draws = record_pass(false);
    ASSERT_EQ(draws.size(), 2u);
    // Morphed vertices are cached under the actor's id, not the model's, since weights can differ
    // between actors of one model. The actor is drawn before the set, although it was added later.
    EXPECT_EQ(draws[0].vertex_buffer, renderer().morph_cache.at({object<Actor>(morphed).id, 0}).buffer.handle());
    EXPECT_EQ(draws[0].instance_buffer, renderer().default_instance_buffer.handle());
    const InstanceGpu& gpu = renderer().instance_cache.at(object<Instances>(set).id);
    EXPECT_EQ(draws[1].instance_buffer, gpu.buffer->handle());
    // The set is not morphed and reads the vertices straight from its model's shared buffer.
    EXPECT_EQ(draws[1].vertex_buffer, renderer().model_cache[box]->primitives[0].vertex_buffer.handle());
    EXPECT_EQ(draws[1].instance_count, 6u);
    EXPECT_EQ(int_uniform(draws[1].program->vertex_uniforms, draws[1].vertex_uniforms, "u_instanced"), 1);
    EXPECT_EQ(int_uniform(draws[0].program->vertex_uniforms, draws[0].vertex_uniforms, "u_instanced"), 0);

    // A set whose model changed is drawn again only once its new model is on the GPU.
    object<Instances>(set).model = 99;
    // The World has no model 99, so the set drops out and the morphed actor's draw is the one
    // left.
    draws = record_pass(false);
    EXPECT_EQ(draws.size(), 1u);
}
