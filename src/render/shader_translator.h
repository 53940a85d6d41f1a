#pragma once
// The steps of translating one rewritten stage: the GLSL front end with its validation, the
// reflection of the uniform block, and the writers of Metal and HLSL text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/shader.h"

namespace render::shader {

// Parses, validates and compiles rewritten GLSL 450 to SPIR-V 1.0. Errors name the author's
// lines through `line_map`.
base::Result<std::vector<uint32_t>> glsl_to_spirv(std::string_view text, Stage stage,
                                                  std::span<const uint32_t> line_map);

// "line {}: {}" with the author's line for a 1-based line of the rewritten text (0: no line).
std::string map_error_line(uint32_t rewritten_line, std::string_view message, std::span<const uint32_t> line_map);

struct UniformBlock {
    UniformMap uniforms;
    uint32_t block_size = 0;
};

base::Result<UniformBlock> reflect_uniform_block(std::span<const uint32_t> spirv, Stage stage);

struct WrittenSource {
    std::string text;
    std::string entry;
};

// Metal or HLSL text for the stage, with the bindings the GPU device expects.
base::Result<WrittenSource> write_source(std::span<const uint32_t> spirv, Stage stage, ShaderBackend backend,
                                         size_t sampler_count);

}  // namespace render::shader
