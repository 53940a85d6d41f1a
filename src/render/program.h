#pragma once
// A compiled GLSL program with the pipelines it is drawn with, and the two ways the renderer
// builds one: surfaces in the engine vertex layout, and fullscreen triangles without vertices.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/gpu_device.h"
#include "render/shader.h"

namespace render {

struct UniformBlock {
    shader::UniformMap layout;
    uint32_t size = 0;
};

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

base::Result<ProgramPipelines> create_fullscreen_pipeline(GpuDevice& device, std::string_view vertex_source,
                                                          std::string_view fragment_source,
                                                          TextureFormat color_format, bool msaa, bool depth_target);

}  // namespace render
