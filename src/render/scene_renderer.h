#pragma once
// Everything the 3D view needs on the GPU: the built-in programs, default textures and
// samplers, the sun's shadow map, the targets sized to the view, and the caches that mirror the
// World. `render` records one frame of the view into the frame's command buffer.
//
// Where each part lives:
//   scene_renderer.cpp   construction, the targets sized to the view
//   frame_passes.cpp     `render`: the passes of one frame, the environment texture
//   scene_draw.cpp       drawing the scene's items, actors and instance sets
//   world_sync.cpp       `sync_world`: the GPU caches brought up to the World (models, poses,
//                        morphs, shaders, textures, instance sets)
#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "base/result.h"
#include "engine/core/model.h"
#include "engine/world/world.h"
#include "render/gpu_device.h"
#include "render/gpu_model.h"
#include "render/program.h"

namespace render {

inline constexpr uint32_t kShadowMapSize = 2048;
// Joint matrices a draw takes as uniforms, and an instance's row of its set's joint texture.
inline constexpr size_t kMaxDrawJoints = 128;

// What one mod's textures stage for upload in a frame. The staged bytes are held twice more
// before the GPU has them (the staging area, the transfer buffer), so a larger texture is
// uploaded a slice of rows a frame instead, and drawn once all of it is there.
inline constexpr uint64_t kTextureStagingPerFrame = uint64_t{64} << 20;

struct CachedTexture {
    uint64_t version = 0;
    GpuTexture texture;  // empty when this version could not be made; drawn as absent
    uint32_t rows_staged = 0;  // drawn once all of its rows are
    bool complete() const { return texture && rows_staged >= texture.height; }
};

// A mod shader's programs: built once per World entry; a failed build is not tried again.
struct CachedShader {
    enum class State : uint8_t { Empty, Built, Failed };
    State state = State::Empty;
    std::optional<ProgramPipelines> program;  // present exactly when built

    const ProgramPipelines* built() const { return state == State::Built && program ? &*program : nullptr; }
};

// The GPU side of one instance set.
struct InstanceGpu {
    std::optional<GpuBuffer> buffer;  // its size is the capacity
    std::optional<GpuTexture> joint_texture;
    engine::world::ModIndex owner = 0;  // whose GPU share its buffer and joint texture count in
    uint64_t model = 0;
    uint64_t version = ~uint64_t(0);  // never a set's version, so the first sync uploads
    uint32_t count = 0;
    // The joint texture size that could not be made, so it is not asked for every frame.
    std::optional<std::pair<uint32_t, uint32_t>> failed_joint_size;
    // What the joint texture's rows were last posed from: the model and each instance's clip
    // and time. While they stay the same, the texture is not uploaded again.
    std::weak_ptr<const engine::core::Model> posed_model;
    std::vector<std::pair<uint32_t, float>> posed_clocks;
    // The rows as last posed, kept only while some of the clocks stand still, so that those rows
    // are copied instead of posed again; a set whose every clock moves does not pay for them.
    std::vector<glm::mat4> kept_rows;
};

struct MorphKey {
    uint64_t actor = 0;
    uint64_t primitive = 0;
    friend bool operator==(const MorphKey&, const MorphKey&) = default;
};
struct MorphKeyHash {
    size_t operator()(const MorphKey& key) const {
        return std::hash<uint64_t>()(key.actor * 0x9E3779B97F4A7C15ull ^ key.primitive);
    }
};

// An actor primitive's morphed vertices, counted in the GPU share of the actor's mod.
struct MorphGpu {
    GpuBuffer buffer;  // its size is the capacity
    engine::world::ModIndex owner = 0;
};

// What one mod holds on the GPU, as the sync charges it to the mod's share.
struct GpuShare {
    uint64_t bytes = 0;
    std::size_t models = 0;
};

// This frame's pose of one actor.
struct ActorPose {
    uint64_t model = 0;
    std::vector<glm::mat4> node_matrices;
    std::vector<glm::mat4> joint_matrices;
    glm::mat4 model_matrix{1};
    uint32_t joint_row = 0;

    // The first min(joint count, 128) joint matrices, 16 floats each: the per-draw joint list.
    std::span<const float> joint_floats() const {
        const size_t drawn = std::min(joint_matrices.size(), kMaxDrawJoints);
        return {drawn > 0 ? &joint_matrices[0][0][0] : nullptr, drawn * 16};
    }
};

// What an actor's pose is computed from, in the terms posing takes (points in model space).
// Posing is a function of these alone, so while they stay the same bit for bit the sync keeps
// the last matrices instead of posing again.
struct PoseSource {
    std::weak_ptr<const engine::core::Model> model;
    uint32_t clip = 0;
    float time = 0;
    std::optional<engine::core::CrossFade> fade;
    float blend = 1;
    std::vector<engine::core::PoseLayer> layers;
    std::vector<engine::core::BoneRotation> rotations;
    std::vector<engine::core::BoneOffset> offsets;
    engine::core::LookAtTarget look;
    std::vector<engine::core::IkChain> chains;
    uint64_t synced = 0;  // the sync that last saw the actor
};

struct SceneView {
    glm::mat4 view_proj{1};
    glm::vec3 eye{0};
    glm::vec3 look_at{0};
};

// The sun's view of the scene for the shadow map, snapped to whole shadow texels.
struct SunShadowView {
    float extent = 0;
    glm::mat4 view{1};
    glm::mat4 projection{1};
    glm::mat4 view_proj{1};
};

SunShadowView sun_shadow_view(glm::vec3 sun_direction, glm::vec3 eye, glm::vec3 look_at);

// Bloom runs at half the view's size, never below one pixel.
uint32_t bloom_size(uint32_t size);

class SceneRenderer;

// What one draw handed the GPU, kept when a pass is recorded for inspection.
struct DrawRecord {
    const ProgramPipelines* program = nullptr;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    bool bound = false;  // the pipeline was bound for this draw
    std::vector<uint8_t> vertex_uniforms, fragment_uniforms;
    std::vector<SDL_GPUTextureSamplerBinding> fragment_samplers;
    SDL_GPUBuffer* vertex_buffer = nullptr;
    SDL_GPUBuffer* instance_buffer = nullptr;
    uint32_t instance_count = 0;
};

struct DrawContext {
    glm::mat4 view_proj{1};
    glm::mat4 light_vp{1};
    glm::vec3 camera_pos{0};
    const engine::world::Lighting* lighting = nullptr;
    float time = 0;
    SceneRenderer* renderer = nullptr;
    SDL_GPURenderPass* pass = nullptr;
    SDL_GPUCommandBuffer* command_buffer = nullptr;
    SDL_GPUGraphicsPipeline* bound_pipeline = nullptr;
    bool shadow = false;
    std::vector<DrawRecord>* record = nullptr;  // when set, every draw is appended
    SDL_GPUBuffer* bound_index_buffer = nullptr;
    std::array<SDL_GPUBuffer*, 2> bound_vertex_buffers{};
};

struct DrawParams {
    glm::mat4 model{1};
    glm::vec4 color{1};
    glm::vec4 pbr{0};
    glm::vec4 emissive{0};
    std::span<const float> joints;
    const GpuTexture* base = nullptr;
    const GpuTexture* normal = nullptr;
    const GpuTexture* metallic_roughness = nullptr;
    const GpuTexture* occlusion = nullptr;
    const GpuTexture* emissive_map = nullptr;
    const GpuTexture* joint_tex = nullptr;
    const engine::world::Uniforms* uniforms = nullptr;
    int32_t joint_row = 0;
    bool skinned = false;
    bool instanced = false;
    bool inst_skinned = false;
    bool flip_back = false;
};

class SceneRenderer {
public:
    static base::Result<SceneRenderer> create(GpuDevice& device);

    base::Status render(GpuDevice& device, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                        uint32_t width, uint32_t height, PixelRect view, const engine::world::World& world,
                        const SceneView& camera);

    // Brings the targets that follow the view's size up to date.
    base::Status update_targets(GpuDevice& device, uint32_t width, uint32_t height);

    // Brings the GPU copies of the World's models, textures, shaders, instance sets, morphs and
    // poses up to date; called once a frame before the frame's command buffer is recorded.
    // A mod's resource that is past its GPU share or that the GPU refuses to make is left out
    // and fails the mod (World::mod_failures), once; a shader source that does not compile and
    // a texture short of pixels are only its problems. The error result is kept for failures of
    // the renderer's own objects.
    base::Status sync_world(GpuDevice& device, engine::world::World& world);
    // Records the frame's uploads (GpuDevice::flush_uploads). A mod whose own uploads the driver
    // refused fails (World::mod_failures) and loses at once what the sync made for it: those
    // objects never got their bytes, so they are not drawn in the frame before the mod manager
    // unloads the mod. The error result is the app's own uploads' refusal.
    base::Status flush_uploads(GpuDevice& device, engine::world::World& world, SDL_GPUCommandBuffer* command_buffer,
                               const TransferBufferCalls& calls = {});

    void draw_pass(DrawContext& context, const engine::world::World& world);
    void draw_scene(DrawContext& context, const engine::world::World& world, bool alpha);
    void draw_item(DrawContext& context, const ProgramPipelines& program, const GpuBuffer& index_buffer,
                   uint32_t index_count, const GpuBuffer& vertex_buffer, const GpuBuffer& instance_buffer,
                   uint32_t instance_count, const DrawParams& params, bool alpha);

    ProgramPipelines surface_program;
    ProgramPipelines shadow_program;
    ProgramPipelines sky_program;
    ProgramPipelines bloom_program;
    ProgramPipelines composite_program;
    std::vector<CachedShader> shader_cache;
    std::vector<std::optional<GpuModel>> model_cache;
    std::vector<bool> model_failed;  // slots whose upload failed, skipped until emptied
    std::vector<std::optional<CachedTexture>> texture_cache;
    std::unordered_map<uint64_t, InstanceGpu> instance_cache;
    std::unordered_map<MorphKey, MorphGpu, MorphKeyHash> morph_cache;
    // Morph buffers of this size that could not be made, by key.
    std::unordered_map<MorphKey, uint64_t, MorphKeyHash> morph_failed;
    std::optional<std::pair<uint32_t, uint32_t>> joint_texture_failed;
    // The mods by index, as owners of what they put in the World: their problems' tags.
    std::vector<std::string> owner_names;
    // What one mod's models, textures, instance buffers, morph buffers and joint textures may
    // hold on the GPU, in bytes.
    uint64_t gpu_share_bytes = uint64_t{768} << 20;
    GpuTexture white_texture;
    GpuTexture flat_normal_texture;
    GpuTexture shadow_map;
    std::optional<GpuTexture> joint_texture;
    // The mod of each row of `joint_texture` as last staged: each pays for its rows.
    std::vector<engine::world::ModIndex> joint_row_owners;
    std::optional<GpuTexture> multisampled_colour;
    std::optional<GpuTexture> scene_colour;
    std::optional<GpuTexture> bloom_a;
    std::optional<GpuTexture> bloom_b;
    std::optional<GpuTexture> depth;
    std::unordered_map<uint64_t, ActorPose> pose_cache;
    GpuBuffer default_instance_buffer;
    GpuSampler repeat_sampler;
    GpuSampler clamp_sampler;
    GpuSampler nearest_sampler;

private:
    SceneRenderer() = default;
    void sync_models(GpuDevice& device, engine::world::World& world);
    void sync_textures(GpuDevice& device, engine::world::World& world);
    void stage_texture_rows(GpuDevice& device, engine::world::World& world, size_t index,
                            std::vector<uint64_t>& staged_by_mod);
    void sync_shaders(GpuDevice& device, engine::world::World& world);
    void sync_instance_sets(GpuDevice& device, engine::world::World& world);
    void sync_instance_joints(GpuDevice& device, engine::world::World& world, const engine::world::Instances& set,
                              InstanceGpu& gpu, const engine::core::Model& model, const std::shared_ptr<const engine::core::Model>& shared,
                              std::vector<GpuShare>& shares);
    void refuse_joint_rows(engine::world::World& world);
    void stage_actor_joints(GpuDevice& device, engine::world::World& world, size_t widest,
                            engine::world::ModIndex owner, bool rows_posed);
    void sync_morphs(GpuDevice& device, engine::world::World& world);
    void release_mod_objects(const engine::world::World& world, engine::world::ModIndex owner);
    void sync_poses(GpuDevice& device, engine::world::World& world);
    const ProgramPipelines* mod_program(int64_t shader) const;
    const GpuTexture* world_texture(int64_t texture) const;
    void draw_actors(DrawContext& context, const engine::world::World& world, bool alpha);
    void draw_instance_sets(DrawContext& context, const engine::world::World& world, bool alpha);
    std::vector<uint64_t> skinned_ids_;
    std::vector<engine::world::ModIndex> skinned_owners_;  // beside `skinned_ids_`
    // Mods whose joint rows passed their share, failed once and left out while they have
    // skinned actors.
    std::vector<engine::world::ModIndex> joint_rows_refused_;
    std::vector<uint64_t> seen_ids_;
    // The actors' joint texture holds the rows of these ids as they are posed now; cleared when
    // it may not (a row posed anew, the texture made again or not made).
    std::vector<uint64_t> uploaded_joint_ids_;
    // Each posed actor's source, by id, beside its entry in `pose_cache`.
    std::unordered_map<uint64_t, PoseSource> pose_sources_;
    uint64_t syncs_ = 0;
    // Working lists kept between frames, so that a steady frame allocates nothing.
    struct Attached {
        size_t position;
        uint64_t parent;
    };
    std::vector<Attached> attached_;
    // The actors a draw pass draws: their place in the World's list and distance key.
    struct DrawnActor {
        size_t position;
        float key;
    };
    std::vector<DrawnActor> drawn_actors_;
    PoseSource source_scratch_;
    engine::core::SkeletonPose scratch_pose_;
    std::unordered_set<MorphKey, MorphKeyHash> seen_morphs_;
    std::vector<engine::core::Vertex> morphed_;
    std::vector<float> morph_weights_;
    const GpuTexture* environment_texture(const engine::world::Lighting& lighting) const;
    SDL_GPUTextureSamplerBinding sampler_binding(const std::string& name, const DrawParams& params,
                                                 const DrawContext& context) const;
};

// The fullscreen passes of a frame (sky inside the scene pass, bloom and composite after it).
void sky_pass(SceneRenderer& renderer, SDL_GPURenderPass* pass, SDL_GPUCommandBuffer* command_buffer,
              const engine::world::Lighting& lighting, const SceneView& camera, const GpuTexture* environment);
base::Status bloom_pass(SceneRenderer& renderer, SDL_GPUCommandBuffer* command_buffer, const GpuTexture& source,
                        const GpuTexture& destination, glm::vec2 dir);
base::Status composite_pass(SceneRenderer& renderer, SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* target,
                            uint32_t width, uint32_t height, float bloom_strength, float ssao_strength);

}  // namespace render
