#pragma once
// A compiled GLSL program with the pipelines it is drawn with, and the two ways the renderer
// builds one: surfaces in the engine vertex layout, and fullscreen triangles without vertices.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/gpu_device.h"
#include "render/shader.h"

namespace render {

// The uniforms that every surface draw writes, in the order it writes them.
enum class Builtin : uint8_t {
    ViewProj, LightVp, CameraPos, SunDir, SunColor, SkyColor, GroundColor, Fog, HasEnvTex, AlphaBlend,
    PointCount, PointPos, PointCol, Model, Time, Skinned, Instanced, InstSkinned, JointRow, Joints,
    Color, Pbr, Emissive, HasTexture, HasNormalTex, HasMrTex, HasAoTex, HasEmissiveTex, FlipBack, Count
};
std::string_view builtin_name(Builtin uniform);

struct UniformBlock {
    shader::UniformMap layout;
    uint32_t size = 0;
    // The built-ins' slots, looked up once when the program is made rather than by name for
    // every draw; a block made by hand has none resolved and is written by name.
    std::array<std::optional<shader::UniformSlot>, size_t(Builtin::Count)> builtins{};
    bool resolved = false;
};

// Fills `builtins` from the layout.
void resolve_builtins(UniformBlock& block);

struct ProgramPipelines {
    std::optional<GpuPipeline> transparent;  // surfaces with a colour target only
    std::vector<std::string> vertex_samplers;
    std::vector<std::string> fragment_samplers;
    UniformBlock vertex_uniforms;
    UniformBlock fragment_uniforms;
    GpuPipeline main;
};

inline constexpr uint32_t kVertexPitch = 80;
inline constexpr uint32_t kInstancePitch = 32;

// The 80-byte vertex in slot 0 and the 32-byte instance record in slot 1.
void set_engine_vertex_layout(PipelineDesc& desc);

base::Result<ProgramPipelines> create_surface_pipeline(GpuDevice& device, std::string_view vertex_source,
                                                       std::string_view fragment_source,
                                                       std::optional<TextureFormat> color_format, bool msaa,
                                                       bool depth_bias);

// The same from a program already compiled for the device: what fails here is the GPU's refusal.
base::Result<ProgramPipelines> create_surface_pipeline(GpuDevice& device, shader::CompiledShader program,
                                                       std::optional<TextureFormat> color_format, bool msaa,
                                                       bool depth_bias);

base::Result<ProgramPipelines> create_fullscreen_pipeline(GpuDevice& device, std::string_view vertex_source,
                                                          std::string_view fragment_source,
                                                          TextureFormat color_format, bool msaa, bool depth_target);

}  // namespace render
