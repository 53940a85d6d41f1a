#pragma once
// The shader pipeline: every GLSL program of the system ("#version 330 core", plain uniforms,
// interface variables that may lack a location) becomes device code for the GPU driver, with
// the textures each stage samples and the layout of its one uniform block.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "render/shader_backend.h"

namespace render::shader {

enum class Stage { Vertex, Fragment };

// Where one member of a stage's std140 uniform block lives.
struct UniformSlot {
    uint32_t offset = 0;
    uint32_t count = 1;       // array length, 1 for a non-array
    uint32_t stride = 0;      // array stride in bytes, 0 for a non-array
    uint32_t components = 1;  // 1 scalar, 2..4 vector, 16 for a mat4
    bool is_int = false;
};

// Looked up by name for every uniform of every draw, so it takes a string_view without
// making a string.
struct UniformNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using UniformMap = std::unordered_map<std::string, UniformSlot, UniformNameHash, std::equal_to<>>;

struct CompiledStage {
    std::vector<uint8_t> code;  // MSL text, a DXBC blob or little-endian SPIR-V words
    std::string entry;
    std::vector<std::string> samplers;  // texture j binds to the stage's j-th texture slot
    UniformMap uniforms;
    uint32_t block_size = 0;  // 0 when the stage has no plain uniform
};

struct CompiledShader {
    CompiledStage vertex;
    CompiledStage fragment;
};

// Varying name -> location, built from the vertex source and shared by both stages.
using VaryingLocations = std::unordered_map<std::string, uint32_t>;

// Both stages' sources; a `displace` or `surface` snippet is first spliced into the default
// vertex or PBR fragment shader.
base::Result<CompiledShader> compile_program(std::string_view vertex_source, std::string_view fragment_source,
                                             ShaderBackend backend);

// The source unchanged, or a default shader with the snippet spliced in.
std::string assemble_surface_shader(std::string_view source, Stage stage);

// Locations of the vertex stage's outputs: explicit ones first, then the lowest free numbers.
VaryingLocations varying_locations(std::string_view vertex_source);

// One stage: rewrite, translate, reflect, and make device code. The error has no stage prefix.
base::Result<CompiledStage> translate_stage(std::string_view source, Stage stage, const VaryingLocations& varyings,
                                            ShaderBackend backend);

// A uniform's slot by name, a bool's through its "_b_" member; null for an unknown name.
const UniformSlot* find_uniform(const UniformMap& uniforms, std::string_view name);
// Writes float values into a block buffer at a slot; extra values and bytes past the buffer
// are ignored.
void write_uniform(const UniformSlot& slot, std::span<uint8_t> buffer, std::span<const float> values);
// Writes float values into a block buffer by uniform name (bools through their "_b_" member);
// unknown names, extra values and bytes past the buffer are ignored.
void set_uniform(const UniformMap& uniforms, std::span<uint8_t> buffer, std::string_view name,
                 std::span<const float> values);

}  // namespace render::shader
