/*
 * Compiles GLSL pairs into GPU shaders and pipelines, and keeps the sampler and uniform layouts
 * needed to fill them at draw time. Both kinds of program take the same path: compile, create the
 * two shaders, fill a pipeline description, then move the layouts into the result with the
 * built-in slots resolved. A surface program with a colour target also gets a second, blending
 * pipeline from the same shaders. A failing step returns its error at once through TRY.
 */
#include "render/program.h"

namespace render {

namespace {

struct Shaders {
    GpuShader vertex;
    GpuShader fragment;
};

struct Compiled {
    shader::CompiledShader program;
    Shaders shaders;
};

base::Result<Compiled> make_shaders(GpuDevice& device, shader::CompiledShader program) {
    GpuShader vertex = TRY(device.create_shader(program.vertex, true));
    GpuShader fragment = TRY(device.create_shader(program.fragment, false));
    // The program is moved last because both shader creations above read from it.
    return Compiled{std::move(program), {std::move(vertex), std::move(fragment)}};
}

base::Result<Compiled> compile(GpuDevice& device, std::string_view vertex_source, std::string_view fragment_source) {
    return make_shaders(device, TRY(shader::compile_program(vertex_source, fragment_source, device.backend())));
}

// Empties the layouts of `program`, so it must not be used for them afterwards. The built-ins are
// resolved after the layouts arrive, since their slots are looked up there.
ProgramPipelines keep_layouts(shader::CompiledShader& program, GpuPipeline main) {
    ProgramPipelines result;
    result.vertex_samplers = std::move(program.vertex.samplers);
    result.fragment_samplers = std::move(program.fragment.samplers);
    result.vertex_uniforms = {std::move(program.vertex.uniforms), program.vertex.block_size};
    result.fragment_uniforms = {std::move(program.fragment.uniforms), program.fragment.block_size};
    resolve_builtins(result.vertex_uniforms);
    resolve_builtins(result.fragment_uniforms);
    result.main = std::move(main);
    return result;
}

}  // namespace

std::string_view builtin_name(Builtin uniform) {
    // Indexed by the enum value, so the names must stay in the order of Builtin. The assertion
    // below catches a missing name but not two that are swapped.
    static constexpr std::string_view kNames[] = {
        "u_view_proj", "u_light_vp", "u_camera_pos", "u_sun_dir", "u_sun_color", "u_sky_color", "u_ground_color",
        "u_fog", "u_has_env_tex", "u_alpha_blend", "u_point_count", "u_point_pos", "u_point_col", "u_model",
        "u_time", "u_skinned", "u_instanced", "u_inst_skinned", "u_joint_row", "u_joints", "u_color", "u_pbr",
        "u_emissive", "u_has_texture", "u_has_normal_tex", "u_has_mr_tex", "u_has_ao_tex", "u_has_emissive_tex",
        "u_flip_back"};
    static_assert(std::size(kNames) == size_t(Builtin::Count));
    return kNames[size_t(uniform)];
}

void resolve_builtins(UniformBlock& block) {
    for (size_t i = 0; i < size_t(Builtin::Count); ++i) {
        const shader::UniformSlot* slot = shader::find_uniform(block.layout, builtin_name(Builtin(i)));
        // An empty slot records that this stage does not declare the uniform.
        block.builtins[i] = slot ? std::optional(*slot) : std::nullopt;
    }
    block.resolved = true;
}

void set_engine_vertex_layout(PipelineDesc& desc) {
    desc.vertex_buffers = {{kVertexPitch, false}, {kInstancePitch, true}};
    // The offsets follow the packed vertex: 12 + 12 + 8 + 16 + 16 + 16 = 80 bytes, matching
    // kVertexPitch. Locations 6 and 7 read the 32-byte instance record from slot 1. A change here
    // must be matched in the vertex data and the shaders' locations.
    desc.vertex_attributes = {
        {0, 0, VertexElement::Float3, 0},  {1, 0, VertexElement::Float3, 12}, {2, 0, VertexElement::Float2, 24},
        {3, 0, VertexElement::Float4, 32}, {4, 0, VertexElement::Float4, 48}, {5, 0, VertexElement::Float4, 64},
        {6, 1, VertexElement::Float4, 0},  {7, 1, VertexElement::Float4, 16},
    };
}

base::Result<ProgramPipelines> create_surface_pipeline(GpuDevice& device, std::string_view vertex_source,
                                                       std::string_view fragment_source,
                                                       std::optional<TextureFormat> color_format, bool msaa,
                                                       bool depth_bias) {
    return create_surface_pipeline(
        device, TRY(shader::compile_program(vertex_source, fragment_source, device.backend())), color_format, msaa,
        depth_bias);
}

base::Result<ProgramPipelines> create_surface_pipeline(GpuDevice& device, shader::CompiledShader program,
                                                       std::optional<TextureFormat> color_format, bool msaa,
                                                       bool depth_bias) {
    Compiled compiled = TRY(make_shaders(device, std::move(program)));
    PipelineDesc desc;
    desc.color_format = color_format;
    // The description points into `compiled`, which must stay alive and unmoved until the last
    // create_pipeline call.
    desc.vertex_shader = &compiled.shaders.vertex;
    desc.fragment_shader = &compiled.shaders.fragment;
    set_engine_vertex_layout(desc);
    desc.depth_test = desc.depth_target = desc.depth_write = true;
    desc.msaa = msaa;
    desc.depth_bias = depth_bias;
    desc.blend = BlendMode::Opaque;
    GpuPipeline main = TRY(device.create_pipeline(desc));
    std::optional<GpuPipeline> transparent;
    // The second pipeline reuses the description with depth testing still on but depth writes off,
    // so transparent surfaces are hidden by opaque ones without hiding each other. Depth-only
    // programs skip it.
    if (color_format) {
        desc.depth_write = false;
        desc.blend = BlendMode::AlphaBlend;
        desc.depth_bias = false;
        transparent = TRY(device.create_pipeline(desc));  // on failure `main` is released here
    }
    ProgramPipelines result = keep_layouts(compiled.program, std::move(main));
    result.transparent = std::move(transparent);
    return result;
}

base::Result<ProgramPipelines> create_fullscreen_pipeline(GpuDevice& device, std::string_view vertex_source,
                                                          std::string_view fragment_source,
                                                          TextureFormat color_format, bool msaa, bool depth_target) {
    Compiled compiled = TRY(compile(device, vertex_source, fragment_source));
    PipelineDesc desc;
    desc.color_format = color_format;
    desc.vertex_shader = &compiled.shaders.vertex;
    desc.fragment_shader = &compiled.shaders.fragment;
    // Sets no vertex layout, so the vertex shader has to produce its positions itself.
    // `depth_target` and `msaa` must suit the pass it is drawn in.
    desc.depth_target = depth_target;
    desc.msaa = msaa;
    return keep_layouts(compiled.program, TRY(device.create_pipeline(desc)));
}

}  // namespace render
