/*
 * Compiles GLSL into stage code for one of three GPU backends, and writes uniform values into the
 * byte block that the compiled stage reads. `compile_program` assembles both sources, derives
 * locations from the vertex stage's outputs and hands the same map to both `translate_stage`
 * calls, so the two stages agree on their varyings. Each stage is rewritten, compiled to SPIR-V
 * and reflected before the backend's own form is produced. `set_uniform` later uses the reflected
 * slots to place values by name.
 */
#include "render/shader.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "render/d3d_compile.h"
#include "render/shader_rewrite.h"
#include "render/shader_translator.h"
#include "render/spirv.h"

namespace render::shader {
namespace {

// Emits the low byte first whatever the host's byte order: 0x07230203 becomes 03 02 23 07.
std::vector<uint8_t> words_to_bytes(std::span<const uint32_t> words) {
    std::vector<uint8_t> out;
    out.reserve(words.size() * 4);
    for (uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(w >> shift));
    return out;
}

// Casting a NaN or an out-of-range float to an integer is undefined, so those cases are settled
// first. The upper bound is written as 2^31 because the largest int32_t has no exact float form.
// In range, the cast truncates: -2.9 gives -2.
int32_t saturate_to_int(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

VaryingLocations varying_locations(std::string_view vertex_source) {
    std::vector<InterfaceDecl> outputs;
    for (const TopLevelLine& line : top_level_lines(vertex_source))
        if (auto decl = parse_interface_decl(line.text); decl && decl->direction == "out")
            outputs.push_back(std::move(*decl));
    VaryingLocations map;
    // Explicit locations are all entered before any is handed out, so an unnumbered output cannot
    // take a number that a later declaration claims. With outputs a, b at location 0, and c, b
    // keeps 0, a gets 1 and c gets 2.
    for (const InterfaceDecl& decl : outputs)
        if (decl.location) map[decl.name] = *decl.location;
    uint32_t next = 0;
    for (const InterfaceDecl& decl : outputs) {
        if (decl.location) continue;
        // Rebuilt for each output, so it includes the location just given out; that is what moves
        // `next` forward.
        std::unordered_set<uint32_t> held;
        for (const auto& [name, location] : map) held.insert(location);
        while (held.contains(next)) ++next;
        map[decl.name] = next;
    }
    return map;
}

base::Result<CompiledStage> translate_stage(std::string_view source, Stage stage, const VaryingLocations& varyings,
                                            ShaderBackend backend) {
    RewrittenStage rewritten = TRY(rewrite_stage(source, stage, varyings));
    const std::vector<uint32_t> spirv = TRY(glsl_to_spirv(rewritten.text, stage, rewritten.line_map));
    // Reflection reads the SPIR-V before any backend step, so slot offsets come from the same
    // module for all three backends.
    UniformBlock block = TRY(reflect_uniform_block(spirv, stage));
    CompiledStage out;
    out.samplers = std::move(rewritten.samplers);
    out.uniforms = std::move(block.uniforms);
    out.block_size = block.block_size;
    switch (backend) {
    case ShaderBackend::Spirv:
        out.code = words_to_bytes(TRY(spirv::fix_up(spirv, sampler_set(stage))));
        out.entry = "main";
        break;
    case ShaderBackend::Msl: {
        // The count comes from `out.samplers`, since `rewritten.samplers` has already been moved
        // from.
        WrittenSource msl = TRY(write_source(spirv, stage, backend, out.samplers.size()));
        out.code.assign(msl.text.begin(), msl.text.end());
        out.entry = std::move(msl.entry);
        break;
    }
    case ShaderBackend::Dxbc: {
        WrittenSource hlsl = TRY(write_source(spirv, stage, backend, out.samplers.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(hlsl.text.data());
        out.code = TRY(d3d_compile({bytes, hlsl.text.size()}, hlsl.entry,
                                   stage == Stage::Vertex ? "vs_5_1" : "ps_5_1"));
        // Moved only now, because `d3d_compile` above still needed the name.
        out.entry = std::move(hlsl.entry);
        break;
    }
    }
    return out;
}

base::Result<CompiledShader> compile_program(std::string_view vertex_source, std::string_view fragment_source,
                                             ShaderBackend backend) {
    const std::string vertex = assemble_surface_shader(vertex_source, Stage::Vertex);
    const std::string fragment = assemble_surface_shader(fragment_source, Stage::Fragment);
    // Taken from the assembled text, the same text that is translated, rather than from the
    // caller's raw source.
    const VaryingLocations varyings = varying_locations(vertex);
    auto vs = translate_stage(vertex, Stage::Vertex, varyings, backend);
    // A vertex failure returns before the fragment stage is tried, so an error names one stage at
    // a time.
    if (!vs) return base::fail(fmt::format("vertex shader: {}", vs.error()));
    auto fs = translate_stage(fragment, Stage::Fragment, varyings, backend);
    if (!fs) return base::fail(fmt::format("fragment shader: {}", fs.error()));
    return CompiledShader{std::move(*vs), std::move(*fs)};
}

// The exact name is tried before the bool spelling. The result points into `uniforms`, so it is
// valid only while that entry exists; an unknown name gives null.
const UniformSlot* find_uniform(const UniformMap& uniforms, std::string_view name) {
    auto found = uniforms.find(name);
    if (found == uniforms.end()) {
        // A bool travels as the int member "_b_<name>"; short names are spelled on the stack.
        char spelled[128] = "_b_";
        // Names of up to 125 characters fit behind the prefix. No terminator is needed, as the
        // view carries its length.
        if (name.size() <= sizeof spelled - 3) {
            std::memcpy(spelled + 3, name.data(), name.size());
            found = uniforms.find(std::string_view(spelled, name.size() + 3));
        } else {
            found = uniforms.find(fmt::format("_b_{}", name));
        }
    }
    return found == uniforms.end() ? nullptr : &found->second;
}

// Values beyond the slot's capacity are dropped, and with too few values the remaining bytes of
// the slot keep what they held.
void write_uniform(const UniformSlot& slot, std::span<uint8_t> buffer, std::span<const float> values) {
    // Also guards the division by `components` in the loop below.
    if (slot.components == 0) return;
    const size_t floats = std::min(values.size(), size_t{slot.count} * slot.components);
    if constexpr (std::endian::native == std::endian::little) {
        // Packed floats (a joint list is a thousand of them per draw, and a single value or
        // matrix is packed too) are the caller's bytes.
        const bool packed = slot.count == 1 || slot.stride == 4 * slot.components;
        // Ints need converting and padded arrays need spreading out, so both go through the loop.
        // So does a write that would overrun the buffer, where the loop still stores the values
        // that fit.
        if (!slot.is_int && packed && size_t{slot.offset} + 4 * floats <= buffer.size()) {
            // An empty span may hold a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (floats > 0) std::memcpy(buffer.data() + slot.offset, values.data(), 4 * floats);
            return;
        }
    }
    for (size_t k = 0; k < values.size(); ++k) {
        const size_t element = k / slot.components, component = k % slot.components;
        if (element >= slot.count) break;
        // With offset 16, stride 16 and 3 components, value 4 is element 1, component 1, and lands
        // at 16 + 16 + 4 = 36.
        const size_t at = size_t{slot.offset} + element * slot.stride + 4 * component;
        if (at + 4 > buffer.size()) continue;
        uint32_t bits;
        if (slot.is_int) {
            const int32_t value = saturate_to_int(values[k]);
            std::memcpy(&bits, &value, 4);
        } else {
            std::memcpy(&bits, &values[k], 4);
        }
        // Stored low byte first on any host, which matches the direct copy above.
        for (int b = 0; b < 4; ++b) buffer[at + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

void set_uniform(const UniformMap& uniforms, std::span<uint8_t> buffer, std::string_view name,
                 std::span<const float> values) {
    // A name the stage does not have is ignored, so callers may offer values that a given shader
    // does not use.
    if (const UniformSlot* slot = find_uniform(uniforms, name)) write_uniform(*slot, buffer, values);
}

}  // namespace render::shader
