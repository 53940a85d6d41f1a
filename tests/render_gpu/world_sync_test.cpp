// The World sync on the software driver: what it makes, keeps and releases on the GPU
// (counted on the device), the poses and joint rows it computes, and the problems it logs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <glm/gtc/quaternion.hpp>

#include "scene_fixture.h"
#include "sys/log.h"

using namespace render;

using namespace engine::core;
using engine::world::Actor;
using engine::world::Instances;
using engine::world::World;

namespace {

class SyncTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        renderer().owner_names = {"boxes", "other"};
    }
    void TearDown() override {
        renderer_.reset();
        run_commands(device(), [](SDL_GPUCommandBuffer*) {});  // drops what the test left staged
    }
    void sync_now() { sync(renderer(), device(), world); }
    GpuObjectCounts counts() const { return gpu_env().device->object_counts(); }

    // The floats last staged for a texture.
    std::vector<float> staged_floats(const GpuTexture& texture) {
        const auto& pending = device().pending_uploads();
        for (auto it = pending.rbegin(); it != pending.rend(); ++it)
            if (const auto* upload = std::get_if<TextureUpload>(&*it); upload && upload->texture == texture.handle()) {
                std::vector<float> floats(size_t(upload->rect.width) * upload->rect.height * 4);
                std::memcpy(floats.data(), device().staging().data() + upload->staging_offset,
                            floats.size() * sizeof(float));
                return floats;
            }
        ADD_FAILURE() << "nothing staged for the texture";
        return {};
    }

    // The uploads queued for a texture since the last flush.
    size_t uploads_to(const GpuTexture& texture) {
        const auto& pending = device().pending_uploads();
        return size_t(std::count_if(pending.begin(), pending.end(), [&](const auto& u) {
            const auto* upload = std::get_if<TextureUpload>(&u);
            return upload && upload->texture == texture.handle();
        }));
    }

    World world;
};

uint64_t cube(World& world, engine::world::ModIndex owner = 0) {
    return add_model(world, box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1}), owner);
}

size_t log_lines_containing(std::string_view text) {
    const auto lines = sys::recent_log_lines(sys::kRecentLogLines);
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const sys::LogLine& line) { return line.text.find(text) != std::string::npos; }));
}

bool has_problem(std::string_view tag) {
    const auto list = sys::problems();
    return std::any_of(list.begin(), list.end(), [&](const sys::Problem& p) { return p.tag == tag; });
}

}  // namespace

TEST_F(SyncTest, AnEmptyWorldMakesNothing) {
    const GpuObjectCounts before = counts();
    sync_now();
    sync_now();
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(renderer().model_cache.empty() && renderer().texture_cache.empty() && renderer().shader_cache.empty());
    EXPECT_TRUE(renderer().instance_cache.empty() && renderer().morph_cache.empty() && renderer().pose_cache.empty());
    EXPECT_FALSE(renderer().joint_texture);
}

TEST_F(SyncTest, InstanceBuffersStartAt1024BytesAndGrowByPowersOfTwo) {
    const uint64_t model = cube(world);
    const std::vector<std::pair<size_t, uint64_t>> cases{{0, 1024}, {20, 1024}, {33, 2048}};
    std::vector<rune::Value> sets;
    for (auto [count, capacity] : cases) sets.push_back(add_instances(world, model, count));
    const size_t staged = device().pending_uploads().size();
    sync_now();
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto [count, capacity] = cases[i];
        const InstanceGpu& gpu = renderer().instance_cache.at(object<Instances>(sets[i]).id);
        ASSERT_TRUE(gpu.buffer);
        EXPECT_EQ(gpu.buffer->size, capacity) << count << " instances";
        EXPECT_EQ(gpu.count, count);
        // With no instances nothing is uploaded; otherwise the instance bytes, once.
        const auto& pending = device().pending_uploads();
        std::vector<uint32_t> sizes;
        for (auto it = pending.begin() + std::ptrdiff_t(staged); it != pending.end(); ++it)
            if (const auto* b = std::get_if<BufferUpload>(&*it); b && b->buffer == gpu.buffer->handle())
                sizes.push_back(b->size);
        EXPECT_EQ(sizes, count == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{uint32_t(count * 32)});
    }
}

TEST_F(SyncTest, ASteadySetIsUploadedOnceAndASmallerOneReusesItsBuffer) {
    const rune::Value set = add_instances(world, cube(world), 40);
    sync_now();
    const GpuObjectCounts steady = counts();
    SDL_GPUBuffer* buffer = renderer().instance_cache.begin()->second.buffer->handle();
    sync_now();
    EXPECT_EQ(counts(), steady);
    object<Instances>(set).data.resize(8 * 3);
    object<Instances>(set).anim.resize(3);
    ++object<Instances>(set).version;
    sync_now();
    EXPECT_EQ(counts(), steady);
    EXPECT_EQ(renderer().instance_cache.begin()->second.buffer->handle(), buffer);
    EXPECT_EQ(renderer().instance_cache.begin()->second.count, 3u);
}

TEST_F(SyncTest, ANewTextureVersionMakesANewTextureAndRemovingTheLastShortensTheCache) {
    add_texture(world, std::vector<uint8_t>(16, 200), 2, 2);
    add_texture(world, std::vector<uint8_t>(16, 100), 2, 2);
    sync_now();
    ASSERT_EQ(renderer().texture_cache.size(), 2u);
    SDL_GPUTexture* first = renderer().texture_cache[0]->texture.handle();
    GpuObjectCounts before = counts();
    sync_now();
    EXPECT_EQ(counts(), before) << "the same version is not uploaded again";

    world.textures[0].version = 2;
    sync_now();
    EXPECT_EQ(counts().textures_made, before.textures_made + 1);
    EXPECT_EQ(counts().textures_released, before.textures_released + 1);
    EXPECT_NE(renderer().texture_cache[0]->texture.handle(), first);
    EXPECT_EQ(renderer().texture_cache[0]->version, 2u);

    before = counts();
    world.textures.pop_back();
    sync_now();
    EXPECT_EQ(renderer().texture_cache.size(), 1u);
    EXPECT_EQ(counts().textures_released, before.textures_released + 1);
    world.textures[0].free = true;
    sync_now();
    EXPECT_FALSE(renderer().texture_cache[0]);
}

TEST_F(SyncTest, ASetThatLeavesTheWorldLosesItsBufferAndJointTextureInTheSameSync) {
    add_instances(world, add_model(world, rig_model()), 5);
    sync_now();
    ASSERT_EQ(renderer().instance_cache.size(), 1u);
    ASSERT_TRUE(renderer().instance_cache.begin()->second.joint_texture);
    const GpuObjectCounts before = counts();
    world.instance_sets.clear();
    sync_now();
    EXPECT_TRUE(renderer().instance_cache.empty());
    EXPECT_EQ(counts().buffers_released, before.buffers_released + 1);
    EXPECT_EQ(counts().textures_released, before.textures_released + 1);
}

TEST_F(SyncTest, SkinnedActorsShareOneJointTextureOneRowEach) {
    for (size_t joints : {20, 65, 40}) add_actor(world, add_model(world, chain_model(joints)), {0, 0, 0});
    add_actor(world, cube(world), {1, 0, 0});  // unskinned: no row
    sync_now();
    ASSERT_TRUE(renderer().joint_texture);
    EXPECT_EQ(renderer().joint_texture->width, 260u);
    EXPECT_EQ(renderer().joint_texture->height, 3u);
    const std::vector<float> floats = staged_floats(*renderer().joint_texture);
    ASSERT_EQ(floats.size(), 260u * 3 * 4);
    // Row 0 holds 20 joints (80 texels) and zeros after them; row 1 is full.
    EXPECT_NE(std::count(floats.begin(), floats.begin() + 80 * 4, 0.0f), 80 * 4);
    EXPECT_TRUE(std::all_of(floats.begin() + 80 * 4, floats.begin() + 260 * 4, [](float f) { return f == 0; }));
    EXPECT_EQ(floats[260 * 4 + 64 * 16 + 15], 1.0f) << "the last joint of row 1";
    std::vector<uint32_t> rows;
    for (const auto& owned : world.actors) rows.push_back(renderer().pose_cache.at(object<Actor>(owned.value).id).joint_row);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 1, 2, 0}));

    // Same size next frame: the texture is kept; without skinned actors it is released, as
    // its rows' mods would pay for it otherwise.
    SDL_GPUTexture* kept = renderer().joint_texture->handle();
    sync_now();
    EXPECT_EQ(renderer().joint_texture->handle(), kept);
    world.actors.clear();
    add_actor(world, cube(world), {0, 0, 0});
    const GpuObjectCounts before = counts();
    sync_now();
    EXPECT_FALSE(renderer().joint_texture);
    EXPECT_TRUE(renderer().joint_row_owners.empty());
    EXPECT_EQ(counts().textures_released, before.textures_released + 1);
}

TEST_F(SyncTest, TwoHundredJointsGive128DrawMatricesAndWholeRows) {
    const uint64_t model = add_model(world, chain_model(200));
    const rune::Value actor = add_actor(world, model, {0, 0, 0});
    const rune::Value set = add_instances(world, model, 3);
    object<Instances>(set).clips = {{"still", 1.0}};
    sync_now();
    const ActorPose& pose = renderer().pose_cache.at(object<Actor>(actor).id);
    EXPECT_EQ(pose.joint_matrices.size(), 200u);
    EXPECT_EQ(pose.joint_floats().size(), 128u * 16);
    ASSERT_TRUE(renderer().joint_texture);
    EXPECT_EQ(renderer().joint_texture->width, 800u);
    const InstanceGpu& gpu = renderer().instance_cache.at(object<Instances>(set).id);
    ASSERT_TRUE(gpu.joint_texture);
    EXPECT_EQ(gpu.joint_texture->width, 512u);
    EXPECT_EQ(gpu.joint_texture->height, 3u);
}

TEST_F(SyncTest, AnInstanceClipOfMinusOneOrNaNPosesClipZero) {
    const rune::Value set = add_instances(world, add_model(world, rig_model()), 4);
    object<Instances>(set).anim = {{-1, 0.5f, 1}, {std::nanf(""), 0.5f, 1}, {0, 0.5f, 1}, {1, 0.5f, 1}};
    sync_now();
    const InstanceGpu& gpu = renderer().instance_cache.at(object<Instances>(set).id);
    ASSERT_TRUE(gpu.joint_texture);
    const std::vector<float> floats = staged_floats(*gpu.joint_texture);
    const size_t row = 2 * 16;
    ASSERT_EQ(floats.size(), 4 * row);
    const auto row_of = [&](size_t r) { return std::vector<float>(floats.begin() + r * row, floats.begin() + (r + 1) * row); };
    EXPECT_EQ(row_of(0), row_of(2));
    EXPECT_EQ(row_of(1), row_of(2));
    EXPECT_NE(row_of(3), row_of(2));
}

TEST_F(SyncTest, MorphWeightsAtTheThresholdCountAsZeroAndDropTheBuffer) {
    Model model = box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1});
    model.primitives[0].morph_targets.push_back({"Tall", {{0, {0, 1, 0}, {0, 0, 0}}}});
    model.primitives[0].weights = {0};
    const rune::Value actor = add_actor(world, add_model(world, std::move(model)), {0, 0, 0});
    sync_now();
    EXPECT_TRUE(renderer().morph_cache.empty()) << "default weights of 0 morph nothing";

    object<Actor>(actor).morph_overrides["Tall"] = 0.5f;
    object<Actor>(actor).morph_overrides["tall"] = 0.0f;  // names are compared exactly
    sync_now();
    const MorphKey key{object<Actor>(actor).id, 0};
    ASSERT_TRUE(renderer().morph_cache.contains(key));
    EXPECT_EQ(renderer().morph_cache.at(key).buffer.size, 2048u) << "24 vertices of 80 bytes";

    const GpuObjectCounts before = counts();
    object<Actor>(actor).morph_overrides["Tall"] = 1e-5f;
    sync_now();
    EXPECT_TRUE(renderer().morph_cache.empty());
    EXPECT_EQ(counts().buffers_released, before.buffers_released + 1);
}

TEST_F(SyncTest, AttachmentsFollowTheParentsBoneOrItsOrigin) {
    const uint64_t rig = add_model(world, rig_model());
    const rune::Value parent = add_actor(world, rig, {1, 0, 2});
    object<Actor>(parent).time = 1.0;  // head turned 90 degrees about +Z
    const uint64_t box = cube(world);
    const rune::Value on_head = add_actor(world, box, {0, 0.5f, 0});
    const rune::Value on_tail = add_actor(world, box, {0, 0.5f, 0});
    const rune::Value orphan = add_actor(world, box, {3, 0, 0});
    const uint64_t parent_id = object<Actor>(parent).id;
    object<Actor>(on_head).attach = engine::world::Attachment{parent_id, "head"};
    object<Actor>(on_tail).attach = engine::world::Attachment{parent_id, "Tail"};
    object<Actor>(orphan).attach = engine::world::Attachment{9999, "Head"};
    sync_now();
    const auto position = [&](const rune::Value& actor) {
        return glm::vec3(renderer().pose_cache.at(object<Actor>(actor).id).model_matrix[3]);
    };
    const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::length(a - b) < 1e-4f; };
    // The head bone sits at (0, 1, 0) turned 90 degrees: its +Y points along -X.
    EXPECT_TRUE(near(position(on_head), {0.5f, 1, 2})) << position(on_head).x << " " << position(on_head).y;
    EXPECT_TRUE(near(position(on_tail), {1, 0.5f, 2}));
    EXPECT_TRUE(near(position(orphan), {3, 0, 0}));
}

TEST_F(SyncTest, ActorsAttachedToEachOtherResolveOnceInListOrder) {
    const uint64_t box = cube(world);
    const rune::Value a = add_actor(world, box, {1, 0, 0});
    const rune::Value b = add_actor(world, box, {0, 2, 0});
    object<Actor>(a).attach = engine::world::Attachment{object<Actor>(b).id, "x"};
    object<Actor>(b).attach = engine::world::Attachment{object<Actor>(a).id, "x"};
    sync_now();
    // a takes b's own matrix; b then takes a's attached one.
    EXPECT_EQ(glm::vec3(renderer().pose_cache.at(object<Actor>(a).id).model_matrix[3]), glm::vec3(1, 2, 0));
    EXPECT_EQ(glm::vec3(renderer().pose_cache.at(object<Actor>(b).id).model_matrix[3]), glm::vec3(1, 4, 0));
}

// A source that does not compile is the author's to mend while the mod runs on with the
// default shader; only the GPU refusing a compiled one would fail the mod.
TEST_F(SyncTest, AFailingModShaderLogsOneProblemAndIsNotBuiltAgain) {
    world.shaders.push_back({0, "broken [sync test]", std::nullopt, std::string("#version 330 core\nvoid main() { nope; }\n")});
    world.shaders.push_back({0, "plain [sync test]", std::nullopt, std::nullopt});
    sync_now();
    sync_now();
    sync_now();
    EXPECT_EQ(renderer().shader_cache[0].state, CachedShader::State::Failed);
    EXPECT_EQ(renderer().shader_cache[1].state, CachedShader::State::Built) << "the built-in sources under its name";
    EXPECT_TRUE(has_problem("shader broken [sync test]"));
    EXPECT_EQ(log_lines_containing("[shader broken [sync test]]"), 1u);
    EXPECT_TRUE(world.mod_failures.empty());

    // A shader of the same label that builds clears the problem.
    world.shaders[0].free = true;
    world.shaders.push_back({0, "broken [sync test]", std::nullopt, std::nullopt});
    sync_now();
    EXPECT_EQ(renderer().shader_cache[0].state, CachedShader::State::Empty);
    EXPECT_FALSE(has_problem("shader broken [sync test]"));
}

// Every GPU object made for a mod that the device refuses (here: sides past its limit, which
// it refuses before SDL is asked) fails that mod once, with the object and the reason, for
// the mod manager to unload it; nothing is asked for again and another mod's go up.
TEST_F(SyncTest, AModResourceTheGpuRefusesFailsItsModOnceAndIsNotRetried) {
    renderer().owner_names = {"boxes", "@big/textures"};
    const uint32_t side = device().max_texture_side();
    add_texture(world, std::vector<uint8_t>(size_t(side + 1) * 4, 255), side + 1, 1, 1);
    const rune::Value set = add_instances(world, add_model(world, chain_model(2), 1), side + 1, 1);
    object<Instances>(set).clips = {{"still", 1.0}};
    add_actor(world, add_model(world, chain_model(side / 4 + 1), 1), {0, 0, 0}, 1.0, 1);
    Model wide_image = box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1});
    wide_image.images.push_back({std::vector<uint8_t>(size_t(side + 1) * 4, 255), side + 1, 1});
    const uint64_t refused_model = add_model(world, std::move(wide_image), 1);
    const uint64_t others = cube(world, 0);
    const GpuObjectCounts before = counts();
    sync_now();
    sync_now();

    const auto past = [&](std::string_view what, uint64_t width, uint64_t height) {
        return fmt::format("{}: creating a texture: {}x{} pixels is more than the GPU allows ({} on a side)", what,
                           width, height, side);
    };
    using Failure = std::pair<engine::world::ModIndex, std::string>;
    EXPECT_THAT(world.mod_failures,
                testing::UnorderedElementsAre(Failure{1, past(fmt::format("model {}", refused_model), side + 1, 1)},
                                              Failure{1, past("texture 0", side + 1, 1)},
                                              Failure{1, past("instance joint texture", 8, side + 1)},
                                              Failure{1, past("actors' joint texture", 4 * (side / 4 + 1), 1)}));
    EXPECT_FALSE(has_problem("mod @big/textures")) << "the mod's failure is its message, not a logged problem";
    EXPECT_TRUE(renderer().model_failed[refused_model]);
    EXPECT_TRUE(renderer().model_cache[others]);
    EXPECT_EQ(counts().textures_made, before.textures_made);
    ASSERT_TRUE(renderer().texture_cache[0]);
    EXPECT_FALSE(renderer().texture_cache[0]->texture);
    // The set still has its instance buffer and is drawn unposed until its mod is unloaded.
    EXPECT_TRUE(renderer().instance_cache.begin()->second.buffer);
    EXPECT_FALSE(renderer().instance_cache.begin()->second.joint_texture);
    EXPECT_FALSE(renderer().joint_texture);
}

TEST_F(SyncTest, BusyObjectsAndUnloadedModelsAreSkipped) {
    const uint64_t box = cube(world);
    const rune::Value held = add_actor(world, box, {0, 0, 0});
    const rune::Value unloaded = add_actor(world, box, {0, 0, 0});
    object<Actor>(unloaded).model = 42;
    const rune::Value nan = add_actor(world, box, {0, 0, 0});
    object<Actor>(nan).x = std::nan("");
    world.actors.push_back({0, rune::Value::f64(3)});
    const auto borrow = rune::Shared<Actor>::from(held)->try_write();
    sync_now();
    EXPECT_EQ(renderer().pose_cache.size(), 1u) << "only the NaN-placed actor is posed";
    EXPECT_TRUE(renderer().pose_cache.contains(object<Actor>(nan).id));
}

TEST_F(SyncTest, AnActorWithLoadedClipsIsPosedFromItsOwnModel) {
    // The slot has two clips; the actor's own model adds a third, which it plays.
    const uint64_t slot = add_model(world, rig_model());
    const rune::Value actor = add_actor(world, slot, {0, 0, 0});
    auto own = std::make_shared<Model>(*world.models[slot].model);
    own->clips.push_back(column_rig({{"bow", {{2, {0, 0, 0, 1, 0.3826834f, 0, 0, 0.9238795f}}}}}, "bow.glb").clips[0]);
    object<Actor>(actor).clip_model = own;
    object<Actor>(actor).current = 2;
    object<Actor>(actor).time = 1.0;
    sync_now();
    const SkeletonPose want = own->skeleton_pose(2, 1.0f, std::nullopt, 1.0f, {}, {}, {}, LookAtTarget{}, {});
    const SkeletonPose rest = world.models[slot].model->skeleton_pose(2, 1.0f, std::nullopt, 1.0f, {}, {}, {},
                                                                      LookAtTarget{}, {});
    const ActorPose& pose = renderer().pose_cache.at(object<Actor>(actor).id);
    ASSERT_EQ(pose.joint_matrices.size(), want.joint_matrices.size());
    EXPECT_NE(want.joint_matrices, rest.joint_matrices) << "the loaded clip bends the head";
    EXPECT_EQ(pose.joint_matrices, want.joint_matrices);
}

TEST_F(SyncTest, JointTexturesAreStagedAgainOnlyWhenThePosesChange) {
    const uint64_t rig = add_model(world, rig_model());
    const rune::Value set = add_instances(world, rig, 4);
    const rune::Value actor = add_actor(world, rig, {0, 0, 0});
    sync_now();
    ASSERT_TRUE(renderer().instance_cache.begin()->second.joint_texture && renderer().joint_texture);
    const GpuTexture& rows = *renderer().instance_cache.begin()->second.joint_texture;
    const GpuTexture& actors = *renderer().joint_texture;
    EXPECT_EQ(uploads_to(rows), 1u);
    EXPECT_EQ(uploads_to(actors), 1u);

    sync_now();  // nothing moved
    EXPECT_EQ(uploads_to(rows), 1u);
    EXPECT_EQ(uploads_to(actors), 1u);

    object<Instances>(set).anim[2].time = 0.5f;
    object<Actor>(actor).time = 0.5;
    sync_now();
    EXPECT_EQ(uploads_to(rows), 2u);
    EXPECT_EQ(uploads_to(actors), 2u);
    // The staged rows are this frame's poses: the moved instance's head differs from the others'.
    const std::vector<float> staged = staged_floats(rows);
    const size_t row = staged.size() / 4;
    EXPECT_TRUE(std::equal(staged.begin(), staged.begin() + row, staged.begin() + row));
    EXPECT_FALSE(std::equal(staged.begin(), staged.begin() + row, staged.begin() + 2 * row));
    EXPECT_EQ(renderer().pose_cache.at(object<Actor>(actor).id).joint_matrices,
              world.models[rig].model->skeleton_pose(0, 0.5f, std::nullopt, 1, {}, {}, {}, {}, {}).joint_matrices);
}

TEST_F(SyncTest, AnimatedFramesAndARepaintedTextureMakeNoTransferBufferOnceWarmedUp) {
    const uint64_t rig = add_model(world, rig_model());
    const rune::Value set = add_instances(world, rig, 4);
    const rune::Value actor = add_actor(world, rig, {0, 0, 0});
    add_texture(world, std::vector<uint8_t>(64 * 64 * 4, 9), 64, 64);
    const auto frame = [&](int k, bool repaint) {
        object<Actor>(actor).time = 0.1 * k;
        object<Instances>(set).anim[0].time = 0.1f * float(k);
        if (repaint) ++world.textures[0].version;
        sync_now();
        run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    };
    frame(1, true);  // the largest frame: the kept transfer buffer holds it from now on
    const GpuObjectCounts before = counts();
    for (int k = 2; k < 6; ++k) frame(k, k % 2 == 0);
    EXPECT_EQ(counts().transfer_buffers_made, before.transfer_buffers_made);
    EXPECT_EQ(counts().textures_made, before.textures_made + 2) << "one new texture per repaint";
    EXPECT_EQ(counts().buffers_made, before.buffers_made);
}

TEST_F(SyncTest, AnActorIsPosedAgainOnlyWhenWhatItIsPosedFromChanges) {
    const uint64_t figure = add_model(world, figure_model());
    const rune::Value value = add_actor(world, figure, {0, 0, 0});
    Actor& actor = object<Actor>(value);
    actor.time = 0.1;
    sync_now();
    ASSERT_TRUE(renderer().joint_texture);
    const GpuTexture& rows = *renderer().joint_texture;
    const ActorPose& pose = renderer().pose_cache.at(actor.id);
    struct Step {
        const char* change;
        std::function<void(Actor&)> apply;
        bool posed_again;
    };
    const Step steps[] = {
        {"placement alone", [](Actor& a) { a.x = 2; a.yaw = 0.5; }, false},
        {"clip time", [](Actor& a) { a.time = 0.3; }, true},
        {"fade and blend", [](Actor& a) { a.prev = {{0, 0.8}}; a.blend = 0.5; }, true},
        {"layer", [](Actor& a) { a.layers["wave"] = {std::nullopt, 0, 0.6f, 0.5f, false}; }, true},
        {"bone rotation", [](Actor& a) { a.bone_rotations = {{"head", glm::angleAxis(0.6f, glm::vec3(0, 1, 0))}}; }, true},
        {"bone offset", [](Actor& a) { a.bone_offsets = {{"Hips", {0, 0.2f, 0}}}; }, true},
        {"look target", [](Actor& a) { a.look_target = glm::vec3(3, 1.6f, 2); a.look_weight = 1; }, true},
        {"placement under a look target", [](Actor& a) { a.x = 1; }, true},
        {"reach", [](Actor& a) { a.ik_targets = {{"LeftArm", "LeftForeArm", "LeftHand", {1.5f, 1.2f, 0.5f}, {0, 0, 1}, 1, 1}}; }, true},
        {"its uniforms", [](Actor& a) { a.uniforms.set("u_glow", {engine::world::UniformValue::Kind::Floats, {1.0f}}); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        const size_t before = uploads_to(rows);
        const std::vector<glm::mat4> joints = pose.joint_matrices, nodes = pose.node_matrices;
        step.apply(actor);
        sync_now();
        ASSERT_EQ(&renderer().pose_cache.at(actor.id), &pose);
        EXPECT_EQ(uploads_to(rows), before + (step.posed_again ? 1 : 0));
        EXPECT_EQ(pose.joint_matrices != joints, step.posed_again);
        EXPECT_EQ(pose.node_matrices != nodes, step.posed_again);
        EXPECT_EQ(pose.model_matrix[3], glm::vec4(float(actor.x), 0, 0, 1));
    }
    // What was kept is what posing from scratch gives.
    auto fresh = SceneRenderer::create(device());
    ASSERT_TRUE(fresh);
    sync(*fresh, device(), world);
    EXPECT_EQ(fresh->pose_cache.at(actor.id).joint_matrices, pose.joint_matrices);
    EXPECT_EQ(fresh->pose_cache.at(actor.id).node_matrices, pose.node_matrices);

    // Rows that hold other actors than at the last upload are staged again, though no pose changed.
    add_actor(world, figure, {1, 0, 0});
    sync_now();
    const size_t with_two = uploads_to(*renderer().joint_texture);
    sync_now();
    EXPECT_EQ(uploads_to(*renderer().joint_texture), with_two);
    std::swap(world.actors[0], world.actors[1]);
    sync_now();
    EXPECT_EQ(uploads_to(*renderer().joint_texture), with_two + 1);
    EXPECT_EQ(renderer().pose_cache.at(actor.id).joint_row, 1u);
}

TEST_F(SyncTest, InstanceRowsWhoseClockStoodStillKeepTheirPose) {
    const uint64_t rig = add_model(world, rig_model());
    const Model& model = *world.models[rig].model;
    const rune::Value value = add_instances(world, rig, 4);
    Instances& set = object<Instances>(value);
    set.anim = {{0, 0.1f, 1}, {1, 0.2f, 1}, {0, 0.3f, 1}, {1, 0.4f, 1}};
    // Each step moves some clocks; the staged rows are always every instance's pose now.
    const std::vector<std::vector<size_t>> moves = {{}, {1}, {3}, {0, 2}, {0, 1, 2, 3}, {2}};
    sync_now();
    const InstanceGpu& gpu = renderer().instance_cache.at(set.id);
    ASSERT_TRUE(gpu.joint_texture);
    for (size_t step = 0; step < moves.size(); ++step) {
        SCOPED_TRACE(step);
        for (size_t i : moves[step]) set.anim[i].time += 0.15f;
        const size_t before = uploads_to(*gpu.joint_texture);
        sync_now();
        EXPECT_EQ(uploads_to(*gpu.joint_texture), before + (moves[step].empty() ? 0 : 1));
        const std::vector<float> staged = staged_floats(*gpu.joint_texture);
        const size_t row = staged.size() / set.anim.size();
        for (size_t i = 0; i < set.anim.size(); ++i) {
            const SkeletonPose want = model.skeleton_pose(uint32_t(set.anim[i].clip), set.anim[i].time, std::nullopt,
                                                          1.0f, {}, {}, {}, LookAtTarget{}, {});
            ASSERT_EQ(want.joint_matrices.size() * 16, row);
            EXPECT_EQ(std::memcmp(staged.data() + i * row, want.joint_matrices.data(), row * sizeof(float)), 0)
                << "row " << i;
        }
    }
    // A set whose every clock moves keeps no rows for copying.
    EXPECT_FALSE(gpu.kept_rows.empty());
    for (auto& anim : set.anim) anim.time += 0.1f;
    sync_now();
    EXPECT_TRUE(gpu.kept_rows.empty());
}

// A mod's models and textures on the GPU stay within its share, so the driver never meets a
// failed allocation; past it the one model or texture is left out and fails its mod (which the
// mod manager then unloads), once, and another mod's still go up.
TEST_F(SyncTest, AModsModelsAndTexturesStayWithinItsGpuShare) {
    for (int i = 0; i < 2049; ++i) cube(world, 0);
    const uint64_t others = cube(world, 1);
    sync_now();
    EXPECT_TRUE(renderer().model_cache[2047]);
    EXPECT_FALSE(renderer().model_cache[2048]);
    EXPECT_TRUE(renderer().model_failed[2048]);
    EXPECT_TRUE(renderer().model_cache[others]);
    using Failure = std::pair<engine::world::ModIndex, std::string>;
    EXPECT_THAT(world.mod_failures,
                testing::ElementsAre(Failure{0, "model 2048: the mod already has 2048 models on the GPU, its share"}));
    sync_now();
    EXPECT_EQ(world.mod_failures.size(), 1u);

    // 768 MiB: two 8192 x 8192 textures (with their mipmaps) fit, the third does not. Without
    // pixels the first two fail later, before the GPU is asked for anything, as the mod's
    // problem alone.
    world.mod_failures.clear();
    for (int i = 0; i < 3; ++i) add_texture(world, {}, 8192, 8192, 1);
    const size_t before = log_lines_containing("bytes of pixels for a 8192x8192 texture");
    sync_now();
    EXPECT_THAT(world.mod_failures,
                testing::ElementsAre(Failure{1, "texture 2: 357913941 more bytes would pass the mod's GPU share of "
                                                "805306368 bytes"}));
    EXPECT_EQ(log_lines_containing("bytes of pixels for a 8192x8192 texture"), before + 2);
}

// A mod's textures stage at most kTextureStagingPerFrame a frame, each mod on its own: a larger
// one goes up a slice of rows a frame and is drawn once whole, with every row where it belongs.
TEST_F(SyncTest, ATextureLargerThanAFramesStagingGoesUpASliceOfRowsAFrame) {
    constexpr uint32_t kWidth = 2048, kHeight = 8193;  // 64 MiB and one row
    ASSERT_EQ(uint64_t(kWidth) * 4 * (kHeight - 1), kTextureStagingPerFrame);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (size_t row = 0; row < kHeight; ++row)
        std::fill_n(pixels.begin() + std::ptrdiff_t(row * kWidth * 4), kWidth * 4, uint8_t(row % 251));
    add_texture(world, pixels, kWidth, kHeight, 0);
    add_texture(world, std::vector<uint8_t>(16, 9), 2, 2, 1);
    sync_now();
    const CachedTexture& large = *renderer().texture_cache[0];
    EXPECT_EQ(large.rows_staged, kHeight - 1);
    EXPECT_FALSE(large.complete()) << "not drawn while rows are missing";
    EXPECT_TRUE(renderer().texture_cache[1]->complete()) << "the other mod stages within its own bound";
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    sync_now();
    EXPECT_TRUE(large.complete());
    ASSERT_EQ(uploads_to(large.texture), 1u);
    const auto& last = std::get<TextureUpload>(device().pending_uploads().back());
    EXPECT_EQ(last.rect, (PixelRect{0, kHeight - 1, kWidth, 1}));
    run_commands(device(), [](SDL_GPUCommandBuffer*) {});
    EXPECT_EQ(download(device(), large.texture), pixels);
    EXPECT_TRUE(world.mod_failures.empty());
}

// The slice a frame stages, held twice until the GPU has it, is checked against the mod's
// memory budget: past it the texture is left out and its mod fails with the budget's message.
TEST_F(SyncTest, ATexturesStagedSliceCountsInItsModsBudget) {
    world.mod_memory_budget = int64_t{100} << 20;
    add_texture(world, std::vector<uint8_t>(size_t(4096) * 4096 * 4), 4096, 4096, 0);  // a 64 MiB slice
    add_texture(world, std::vector<uint8_t>(size_t(1024) * 1024 * 4), 1024, 1024, 1);
    sync_now();
    using Failure = std::pair<engine::world::ModIndex, std::string>;
    EXPECT_THAT(world.mod_failures, testing::ElementsAre(Failure{
                                        0, "texture 0: Out of memory: script values exceeded the limit of "
                                           "`104857600` bytes"}));
    EXPECT_FALSE(renderer().texture_cache[0]->texture);
    EXPECT_TRUE(renderer().texture_cache[1]->complete());
}

namespace {

// A kind of object that counts in its mod's GPU share: how a mod makes a small or a big one,
// whether one is on the GPU, what a small one holds and how the big one is refused under the
// share of one and a half small ones. The models are the third mod's, so that the share holds
// the objects alone.
struct ShareCase {
    const char* name;
    std::vector<engine::world::Owned> World::*list;
    std::function<rune::Value(World&, uint64_t model, engine::world::ModIndex owner, bool big)> make;
    std::function<Model()> model;
    std::function<bool(const SceneRenderer&, const rune::Value&)> up;
    uint64_t small_bytes;
    std::string refused;  // with the share's bytes after it
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

constexpr engine::world::ModIndex kModelsMod = 2;

// A box whose vertex list is padded to `vertices`, with a morph target that moves vertex 0.
Model morphed_box(size_t vertices) {
    Model model = box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1});
    model.primitives[0].vertices.resize(std::max(vertices, model.primitives[0].vertices.size()));
    model.primitives[0].morph_targets.push_back({"Tall", {{0, {0, 1, 0}, {0, 0, 0}}}});
    model.primitives[0].weights = {1};
    return model;
}

const ShareCase kShareCases[] = {
    {"InstanceBuffer", &World::instance_sets,
     [](World& world, uint64_t model, engine::world::ModIndex owner, bool big) {
         return add_instances(world, model, big ? 40 : 1, owner);  // 1024 bytes, or 1280 in 2048
     },
     [] { return box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1}); },
     [](const SceneRenderer& r, const rune::Value& set) {
         const auto gpu = r.instance_cache.find(object<Instances>(set).id);
         return gpu != r.instance_cache.end() && gpu->second.buffer.has_value();
     },
     1024, "instance buffer: 2048 more bytes would pass the mod's GPU share of "},
    {"InstanceJointTexture", &World::instance_sets,
     [](World& world, uint64_t model, engine::world::ModIndex owner, bool big) {
         // 64 joints: rows of 4096 bytes, beside a buffer of 1024.
         const rune::Value set = add_instances(world, model, big ? 4 : 1, owner);
         object<Instances>(set).clips = {{"still", 1.0}};
         return set;
     },
     [] { return chain_model(64); },
     [](const SceneRenderer& r, const rune::Value& set) {
         const auto gpu = r.instance_cache.find(object<Instances>(set).id);
         return gpu != r.instance_cache.end() && gpu->second.joint_texture.has_value();
     },
     1024 + 4096, "instance joint texture: 16384 more bytes would pass the mod's GPU share of "},
    {"ActorJointRows", &World::actors,
     [](World& world, uint64_t model, engine::world::ModIndex owner, bool big) {
         // 64 joints: a row of 4096 bytes for each actor; a big one is two actors.
         if (big) add_actor(world, model, {0, 0, 0}, 1.0, owner);
         return add_actor(world, model, {0, 0, 0}, 1.0, owner);
     },
     [] { return chain_model(64); },
     [](const SceneRenderer& r, const rune::Value& actor) {
         return r.joint_texture && r.pose_cache.contains(object<Actor>(actor).id);
     },
     4096, "actors' joint texture: 4096 more bytes would pass the mod's GPU share of "},
    {"MorphBuffer", &World::actors,
     [](World& world, uint64_t model, engine::world::ModIndex owner, bool big) {
         return add_actor(world, model + (big ? 1 : 0), {0, 0, 0}, 1.0, owner);
     },
     [] { return morphed_box(24); },  // 1920 bytes in 2048; the big model, next, 4800 in 8192
     [](const SceneRenderer& r, const rune::Value& actor) {
         return r.morph_cache.contains({object<Actor>(actor).id, 0});
     },
     2048, "morph buffer: 8192 more bytes would pass the mod's GPU share of "},
};

class ShareTest : public SyncTest, public testing::WithParamInterface<ShareCase> {};

}  // namespace

// Past its share a mod's object is refused before the GPU is asked for it and fails the mod,
// while the other mod's still go up; a second object past the share fails that mod too, and
// freeing gives the bytes back.
TEST_P(ShareTest, AModsObjectsStayWithinItsGpuShare) {
    const ShareCase& c = GetParam();
    const uint64_t share = c.small_bytes + c.small_bytes / 2;
    const uint64_t model = add_model(world, c.model(), kModelsMod);
    add_model(world, morphed_box(60), kModelsMod);
    sync_now();
    renderer().gpu_share_bytes = share;
    using Failure = std::pair<engine::world::ModIndex, std::string>;

    const rune::Value big = c.make(world, model, 0, true);
    const rune::Value first = c.make(world, model, 1, false);
    sync_now();
    EXPECT_THAT(world.mod_failures, testing::ElementsAre(Failure{0, fmt::format("{}{} bytes", c.refused, share)}));
    EXPECT_FALSE(c.up(renderer(), big));
    EXPECT_TRUE(c.up(renderer(), first));

    world.mod_failures.clear();
    const rune::Value second = c.make(world, model, 1, false);
    sync_now();
    ASSERT_EQ(world.mod_failures.size(), 1u);
    EXPECT_EQ(world.mod_failures[0].first, 1u);
    EXPECT_FALSE(c.up(renderer(), second));

    // The first and second go; a new one fits only if they gave their bytes back.
    world.mod_failures.clear();
    std::erase_if(world.*c.list, [](const engine::world::Owned& owned) { return owned.owner == 1; });
    const rune::Value third = c.make(world, model, 1, false);
    sync_now();
    EXPECT_THAT(world.mod_failures, testing::IsEmpty());
    EXPECT_TRUE(c.up(renderer(), third));
    EXPECT_FALSE(c.up(renderer(), big));
}

INSTANTIATE_TEST_SUITE_P(Objects, ShareTest, testing::ValuesIn(kShareCases),
                         [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// Every upload the sync stages is its object's owner's, so that a flush that has to drop one
// owner's uploads drops exactly that mod's objects': its models (meshes and images), textures,
// instance rows and joints and morphed vertices. The actors' joint texture holds every mod's
// rows, so its upload is the app's.
TEST_F(SyncTest, EachStagedUploadIsItsObjectsOwners) {
    constexpr engine::world::ModIndex kMod = 1;
    Model pictured = box_model({1, 1, 1}, {0, 0, 0}, {1, 1, 1, 1});
    pictured.images.push_back({std::vector<uint8_t>(4 * 4 * 4, 7), 4, 4});
    const uint64_t model = add_model(world, std::move(pictured), kMod);
    add_texture(world, std::vector<uint8_t>(2 * 2 * 4, 9), 2, 2, kMod);
    const rune::Value set = add_instances(world, add_model(world, chain_model(2), kMod), 3, kMod);
    object<Instances>(set).clips = {{"still", 1.0}};
    add_actor(world, add_model(world, morphed_box(24), kMod), {0, 0, 0}, 1.0, kMod);
    add_actor(world, add_model(world, chain_model(2), kMod), {0, 0, 0}, 1.0, kMod);
    const size_t before = device().pending_uploads().size();
    sync_now();

    std::vector<std::pair<const void*, UploadOwner>> expected;
    ASSERT_EQ(renderer().model_cache[model]->textures.size(), 1u);
    for (const std::optional<GpuModel>& cached : renderer().model_cache) {
        ASSERT_TRUE(cached);
        for (const GpuPrimitive& p : cached->primitives) {
            expected.emplace_back(p.vertex_buffer.handle(), kMod);
            expected.emplace_back(p.index_buffer.handle(), kMod);
        }
        for (const GpuTexture& image : cached->textures) expected.emplace_back(image.handle(), kMod);
    }
    expected.emplace_back(renderer().texture_cache[0]->texture.handle(), kMod);
    const InstanceGpu& rows = renderer().instance_cache.begin()->second;
    ASSERT_TRUE(rows.buffer && rows.joint_texture);
    expected.emplace_back(rows.buffer->handle(), kMod);
    expected.emplace_back(rows.joint_texture->handle(), kMod);
    ASSERT_EQ(renderer().morph_cache.size(), 1u);
    expected.emplace_back(renderer().morph_cache.begin()->second.buffer.handle(), kMod);
    ASSERT_TRUE(renderer().joint_texture);
    expected.emplace_back(renderer().joint_texture->handle(), std::nullopt);

    std::vector<std::pair<const void*, UploadOwner>> staged;
    const auto& pending = device().pending_uploads();
    for (auto it = pending.begin() + std::ptrdiff_t(before); it != pending.end(); ++it)
        std::visit(
            [&](const auto& upload) {
                if constexpr (std::is_same_v<std::decay_t<decltype(upload)>, BufferUpload>)
                    staged.emplace_back(upload.buffer, upload.owner);
                else
                    staged.emplace_back(upload.texture, upload.owner);
            },
            *it);
    EXPECT_THAT(staged, testing::UnorderedElementsAreArray(expected));
}
