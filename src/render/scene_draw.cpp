// Drawing the World's actors and instance sets inside an open pass: an opaque pass, then
// (outside the shadow pass) the transparent primitives with actors back to front, each draw
// filling its uniforms by name.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/world/actor.h"
#include "engine/world/native_handles.h"
#include "render/object_uniforms.h"
#include "render/scene_renderer.h"
#include "render/uniform_bytes.h"

namespace render {

namespace {

// Both stages' uniform blocks of one draw; every name goes to both, and a stage that does not
// declare it ignores it.
class DrawUniforms {
public:
    // Must run before the first set() of a draw, because it ties both blocks to the program's
    // layouts.
    void reset(const ProgramPipelines& program) {
        vertex_.reset(program.vertex_uniforms);
        fragment_.reset(program.fragment_uniforms);
    }
    template <typename T>
    void set(Builtin uniform, const T& value) {
        vertex_.set(uniform, value);
        fragment_.set(uniform, value);
    }
    // Call it after the built-ins, so that an object's entry wins over a built-in of the same
    // name.
    void set_list(const engine::world::Uniforms& list) {
        write_object_uniforms(vertex_, list);
        write_object_uniforms(fragment_, list);
    }
    // SDL takes uniform data from the command buffer's current state, so this has to precede the
    // draw call it is meant for.
    void push(SDL_GPUCommandBuffer* command_buffer) const {
        push_vertex_uniforms(command_buffer, vertex_);
        push_fragment_uniforms(command_buffer, fragment_);
    }
    const UniformBytes& vertex() const { return vertex_; }
    const UniformBytes& fragment() const { return fragment_; }

private:
    UniformBytes vertex_;
    UniformBytes fragment_;
};

// Lights past the eighth are dropped in list order, not by distance or brightness.
constexpr size_t kMaxPointLights = 8;

// Null for a missing or out-of-range index; sampler_binding() then puts a fallback texture in its
// place.
const GpuTexture* model_texture(const GpuModel& model, std::optional<uint32_t> index) {
    if (!index || *index >= model.textures.size()) return nullptr;
    return &model.textures[*index];
}

// The primitive's material, with the object's base texture over the model's own when it has one.
DrawParams material_params(const GpuModel& model, const GpuPrimitive& primitive, const GpuTexture* override_texture) {
    DrawParams params;
    params.color = primitive.color;
    params.pbr = primitive.pbr;
    params.emissive = primitive.emissive;
    params.flip_back = primitive.double_sided;
    // The override replaces the base colour texture alone. Normal, roughness, occlusion and
    // emissive maps still come from the model.
    params.base = override_texture ? override_texture : model_texture(model, primitive.base_texture);
    params.normal = model_texture(model, primitive.normal_texture);
    params.metallic_roughness = model_texture(model, primitive.metallic_roughness_texture);
    params.occlusion = model_texture(model, primitive.occlusion_texture);
    params.emissive_map = model_texture(model, primitive.emissive_texture);
    return params;
}

}  // namespace

// Opaque surfaces go first so that their depth is in place when the transparent ones are tested
// against it. The shadow pass skips the second round, so transparent primitives cast no shadow.
void SceneRenderer::draw_pass(DrawContext& context, const engine::world::World& world) {
    draw_scene(context, world, false);
    if (!context.shadow) draw_scene(context, world, true);
}

const ProgramPipelines* SceneRenderer::mod_program(int64_t shader) const {
    // The sign is checked before the conversion to unsigned. Callers answer null with the standard
    // surface program.
    if (shader < 0 || uint64_t(shader) >= shader_cache.size()) return nullptr;
    return shader_cache[size_t(shader)].built();
}

const GpuTexture* SceneRenderer::world_texture(int64_t texture) const {
    if (texture < 0 || uint64_t(texture) >= texture_cache.size()) return nullptr;
    const auto& cached = texture_cache[size_t(texture)];
    // A texture that is not complete counts as absent, so the model's own base texture is drawn
    // meanwhile.
    return cached && cached->complete() ? &cached->texture : nullptr;
}

void SceneRenderer::draw_scene(DrawContext& context, const engine::world::World& world, bool alpha) {
    // Actors precede instance sets within a round, so a transparent instance set is drawn after
    // the transparent actors whatever its distance.
    draw_actors(context, world, alpha);
    draw_instance_sets(context, world, alpha);
}

// Works in two steps: collect the drawable actors with a sort key, then draw them in order. The
// member vector is reused to keep its storage between calls. It holds positions in world.actors,
// so that list must not change in between.
void SceneRenderer::draw_actors(DrawContext& context, const engine::world::World& world, bool alpha) {
    std::vector<DrawnActor>& retained = drawn_actors_;
    retained.clear();
    for (size_t i = 0; i < world.actors.size(); ++i) {
        const auto held = engine::world::read_object<engine::world::Actor>(world.actors[i].value);
        if (!held) continue;
        const engine::world::Actor& actor = **held;
        if (actor.model >= model_cache.size() || !model_cache[actor.model]) continue;
        const auto& primitives = model_cache[actor.model]->primitives;
        // Leaves out actors with nothing to draw in this round, before the pose lookup and the
        // sort.
        if (std::none_of(primitives.begin(), primitives.end(),
                         [alpha](const GpuPrimitive& p) { return p.alpha_blend == alpha; }))
            continue;
        const auto pose = pose_cache.find(actor.id);
        // An actor without a cached pose is not drawn, so poses must be filled in before this
        // runs.
        if (pose == pose_cache.end()) continue;
        float key = 0;
        if (alpha) {
            // The squared distance orders the same as the distance: 3 and 4 units give 9 and 16.
            // It is measured to the actor's origin, so an actor is sorted as a whole and its
            // primitives keep the model's order.
            const glm::vec3 d = glm::vec3(pose->second.model_matrix[3]) - context.camera_pos;
            key = d.x * d.x + d.y * d.y + d.z * d.z;
        }
        retained.push_back({i, key});
    }
    if (alpha)
        std::stable_sort(retained.begin(), retained.end(), [](const DrawnActor& a, const DrawnActor& b) {
            // strong_order ranks NaN keys too, where a plain comparison would break the ordering
            // that the sort requires. Stable sorting keeps actors at equal distance in list order,
            // so they don't swap from frame to frame.
            return std::strong_order(a.key, b.key) > 0;  // farthest first
        });

    for (const DrawnActor& entry : retained) {
        const auto held = engine::world::read_object<engine::world::Actor>(world.actors[entry.position].value);
        if (!held) continue;
        const engine::world::Actor& actor = **held;
        if (actor.model >= model_cache.size() || !model_cache[actor.model]) continue;
        const auto pose_entry = pose_cache.find(actor.id);
        if (pose_entry == pose_cache.end()) continue;
        const GpuModel& model = *model_cache[actor.model];
        const ActorPose& pose = pose_entry->second;
        // The shadow pass uses its own program whatever shader the actor names.
        const ProgramPipelines* program = context.shadow ? &shadow_program : mod_program(actor.shader);
        if (!program) program = &surface_program;
        const GpuTexture* override_texture = world_texture(actor.texture);

        for (size_t k = 0; k < model.primitives.size(); ++k) {
            const GpuPrimitive& primitive = model.primitives[k];
            if (primitive.alpha_blend != alpha) continue;
            DrawParams params = material_params(model, primitive, override_texture);
            // A skinned primitive leaves out its node's matrix because the joint matrices already
            // carry the node transforms; applying both would move it twice. A node index past the
            // pose also falls back to the actor's matrix.
            params.model = primitive.skinned || primitive.node >= pose.node_matrices.size()
                               ? pose.model_matrix
                               : pose.model_matrix * pose.node_matrices[primitive.node];
            params.joints = pose.joint_floats();
            params.joint_row = int32_t(pose.joint_row);
            params.skinned = primitive.skinned;
            // Bound for skinned primitives alone, and only once the shared joint texture exists.
            params.joint_tex = primitive.skinned && joint_texture ? &*joint_texture : nullptr;
            params.uniforms = &actor.uniforms;
            // Morphed vertices belong to one actor and one primitive, hence the key with the index
            // k. Without an entry the model's shared vertex buffer is drawn.
            const auto morphed = morph_cache.find(MorphKey{actor.id, k});
            const GpuBuffer& vertices = morphed != morph_cache.end() ? morphed->second.buffer : primitive.vertex_buffer;
            // The surface layout reads an instance record from slot 1 even for a single object, so
            // the default buffer fills it.
            draw_item(context, *program, primitive.index_buffer, primitive.index_count, vertices,
                      default_instance_buffer, 1, params, alpha);
        }
    }
}

// Draws each set's primitives with one instanced call apiece. Sets keep their list order in the
// transparent round too, and instances are not sorted by distance.
void SceneRenderer::draw_instance_sets(DrawContext& context, const engine::world::World& world, bool alpha) {
    for (const engine::world::Owned& owned : world.instance_sets) {
        const auto held = engine::world::read_object<engine::world::Instances>(owned.value);
        if (!held) continue;
        const engine::world::Instances& set = **held;
        const auto found = instance_cache.find(set.id);
        if (found == instance_cache.end()) continue;
        const InstanceGpu& gpu = found->second;
        // A buffer made for a different model than the set now names is skipped rather than drawn
        // with the wrong mesh.
        if (!gpu.buffer || gpu.count == 0 || gpu.model != set.model) continue;
        if (set.model >= model_cache.size() || !model_cache[set.model]) continue;
        const GpuModel& model = *model_cache[set.model];
        const ProgramPipelines* program = context.shadow ? &shadow_program : mod_program(set.shader);
        if (!program) program = &surface_program;
        const GpuTexture* override_texture = world_texture(set.texture);
        // Needs both clips and a joint texture; without either, the whole set is drawn unskinned.
        const bool skinned = !set.clips.empty() && gpu.joint_texture;
        for (const GpuPrimitive& primitive : model.primitives) {
            if (primitive.alpha_blend != alpha) continue;
            DrawParams params = material_params(model, primitive, override_texture);
            params.instanced = true;
            // Decided per primitive, since a model may mix skinned and rigid ones. The joint
            // texture below stays bound for both.
            params.inst_skinned = skinned && primitive.skinned;
            params.joint_tex = skinned ? &*gpu.joint_texture : nullptr;
            params.uniforms = &set.uniforms;
            draw_item(context, *program, primitive.index_buffer, primitive.index_count, primitive.vertex_buffer,
                      *gpu.buffer, gpu.count, params, alpha);
        }
    }
}

// Gives a texture and sampler for any name the shader declares, because SDL expects every declared
// sampler slot to be bound. Missing textures fall back to white, or to the flat normal map for
// normals, and unknown names get white.
SDL_GPUTextureSamplerBinding SceneRenderer::sampler_binding(const std::string& name, const DrawParams& params,
                                                            const DrawContext& context) const {
    auto with = [](const GpuTexture* texture, const GpuTexture& fallback, const GpuSampler& sampler) {
        return SDL_GPUTextureSamplerBinding{(texture ? *texture : fallback).handle(), sampler.handle()};
    };
    if (name == "u_texture") return with(params.base, white_texture, repeat_sampler);
    if (name == "u_normal_tex") return with(params.normal, flat_normal_texture, repeat_sampler);
    if (name == "u_mr_tex") return with(params.metallic_roughness, white_texture, repeat_sampler);
    if (name == "u_ao_tex") return with(params.occlusion, white_texture, repeat_sampler);
    if (name == "u_emissive_tex") return with(params.emissive_map, white_texture, repeat_sampler);
    if (name == "u_env_tex") return with(environment_texture(*context.lighting), white_texture, repeat_sampler);
    // Joint data must be read exactly, and nearest sampling keeps neighbouring texels from being
    // blended.
    if (name == "u_joint_tex") return with(params.joint_tex, white_texture, nearest_sampler);
    // During the shadow pass the shadow map is being drawn into and can't be sampled, so white
    // takes its place.
    if (name == "u_shadow_tex") return with(context.shadow ? nullptr : &shadow_map, white_texture, nearest_sampler);
    return with(nullptr, white_texture, repeat_sampler);
}

// Fills the uniforms, then binds the pipeline, samplers and buffers, then draws. The context
// remembers the bound pipeline and buffers to skip repeated binds, so those fields must be cleared
// when a new pass begins: bindings don't carry over from one pass to the next.
void SceneRenderer::draw_item(DrawContext& context, const ProgramPipelines& program, const GpuBuffer& index_buffer,
                              uint32_t index_count, const GpuBuffer& vertex_buffer, const GpuBuffer& instance_buffer,
                              uint32_t instance_count, const DrawParams& params, bool alpha) {
    if (index_count == 0 || instance_count == 0) return;
    const engine::world::Lighting& lighting = *context.lighting;
    // Kept between draws, like the bindings below: a scene records thousands of them a frame.
    thread_local DrawUniforms u;
    // `u` still holds the previous draw's values, so it is reset before anything is set.
    u.reset(program);
    u.set(Builtin::ViewProj, context.view_proj);
    u.set(Builtin::LightVp, context.light_vp);
    u.set(Builtin::CameraPos, context.camera_pos);
    u.set(Builtin::SunDir, lighting.sun_direction);
    u.set(Builtin::SunColor, lighting.sun_color);
    u.set(Builtin::SkyColor, lighting.sky_color);
    u.set(Builtin::GroundColor, lighting.ground_color);
    u.set(Builtin::Fog, lighting.fog);
    u.set(Builtin::HasEnvTex, environment_texture(lighting) != nullptr);
    u.set(Builtin::AlphaBlend, alpha);
    const size_t lights = std::min(lighting.point_lights.size(), kMaxPointLights);
    u.set(Builtin::PointCount, float(lights));
    // With no lights the arrays are left unset, and the count of 0 tells the shader so.
    if (lights > 0) {
        std::array<float, 4 * kMaxPointLights> positions, colours;
        // Four floats per light, so light 2 fills elements 8 to 11 of both arrays.
        for (size_t i = 0; i < lights; ++i) {
            const auto& l = lighting.point_lights[i];
            std::ranges::copy(std::array{l.x, l.y, l.z, l.radius}, positions.begin() + 4 * i);
            std::ranges::copy(std::array{l.r, l.g, l.b, l.intensity}, colours.begin() + 4 * i);
        }
        // The arrays start uninitialised, so the spans cover just the part filled above.
        u.set(Builtin::PointPos, std::span<const float>(positions.data(), 4 * lights));
        u.set(Builtin::PointCol, std::span<const float>(colours.data(), 4 * lights));
    }
    u.set(Builtin::Model, params.model);
    u.set(Builtin::Time, context.time);
    u.set(Builtin::Skinned, params.skinned);
    u.set(Builtin::Instanced, params.instanced);
    u.set(Builtin::InstSkinned, params.inst_skinned);
    u.set(Builtin::JointRow, float(params.joint_row));
    if (!params.joints.empty()) u.set(Builtin::Joints, params.joints);
    u.set(Builtin::Color, params.color);
    u.set(Builtin::Pbr, params.pbr);
    u.set(Builtin::Emissive, params.emissive);
    // These flags tell the shader whether a map is real, since a fallback texture is bound in its
    // place otherwise.
    u.set(Builtin::HasTexture, params.base != nullptr);
    u.set(Builtin::HasNormalTex, params.normal != nullptr);
    u.set(Builtin::HasMrTex, params.metallic_roughness != nullptr);
    u.set(Builtin::HasAoTex, params.occlusion != nullptr);
    u.set(Builtin::HasEmissiveTex, params.emissive_map != nullptr);
    u.set(Builtin::FlipBack, params.flip_back);
    // Last of the writes, so the object's own values replace built-ins of the same name.
    if (params.uniforms) u.set_list(*params.uniforms);

    // A program without a transparent pipeline draws its transparent primitives with the main one.
    const GpuPipeline& pipeline = alpha && program.transparent ? *program.transparent : program.main;
    const bool bind = pipeline.handle() != context.bound_pipeline;
    if (bind) {
        SDL_BindGPUGraphicsPipeline(context.pass, pipeline.handle());
        context.bound_pipeline = pipeline.handle();
    }
    u.push(context.command_buffer);
    thread_local std::vector<SDL_GPUTextureSamplerBinding> bindings;
    bindings.clear();
    // The position in the list is the slot number, so the names must stay in the order the program
    // gives them. Samplers are bound anew for every draw, as materials differ between primitives.
    for (const auto& name : program.vertex_samplers) bindings.push_back(sampler_binding(name, params, context));
    if (!bindings.empty()) SDL_BindGPUVertexSamplers(context.pass, 0, bindings.data(), Uint32(bindings.size()));
    bindings.clear();
    for (const auto& name : program.fragment_samplers) bindings.push_back(sampler_binding(name, params, context));
    if (!bindings.empty()) SDL_BindGPUFragmentSamplers(context.pass, 0, bindings.data(), Uint32(bindings.size()));
    // SDL records every vertex and index buffer bind, which the driver stores and frees with
    // the command buffer, and the draws of one model share theirs.
    const std::array<SDL_GPUBuffer*, 2> vertex_buffers{vertex_buffer.handle(), instance_buffer.handle()};
    // Both slots are compared as a pair, so a change of either buffer rebinds the two together.
    if (vertex_buffers != context.bound_vertex_buffers) {
        const SDL_GPUBufferBinding buffers[2] = {{vertex_buffers[0], 0}, {vertex_buffers[1], 0}};
        SDL_BindGPUVertexBuffers(context.pass, 0, buffers, 2);
        context.bound_vertex_buffers = vertex_buffers;
    }
    if (index_buffer.handle() != context.bound_index_buffer) {
        const SDL_GPUBufferBinding indices{index_buffer.handle(), 0};
        SDL_BindGPUIndexBuffer(context.pass, &indices, SDL_GPU_INDEXELEMENTSIZE_32BIT);
        context.bound_index_buffer = index_buffer.handle();
    }
    // Both buffers were bound at offset 0, and the draw starts at the first index, vertex and
    // instance.
    SDL_DrawGPUIndexedPrimitives(context.pass, index_count, instance_count, 0, 0, 0);
    // `bindings` was refilled for the fragment stage, so the record holds the fragment samplers
    // and not the vertex ones. `bind` tells whether this draw switched pipelines. The entry keeps
    // a pointer to the program, which must outlive the record.
    if (context.record)
        context.record->push_back({&program, pipeline.handle(), bind, u.vertex().bytes(), u.fragment().bytes(),
                                   bindings, vertex_buffer.handle(), instance_buffer.handle(),
                                   instance_count});
}

}  // namespace render
