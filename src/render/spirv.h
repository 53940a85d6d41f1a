#pragma once
// Rewrites a translated stage so that each texture and its sampler become one combined
// image-sampler variable, numbered 0, 1, 2, ... in the stage's sampler set: the binding model
// the GPU API takes for SPIR-V.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace render::spirv {

// One instruction of a module: its words, opcode word first.
using Instruction = std::span<const uint32_t>;

// `words` in host order; `sampler_set` is 0 for a vertex stage and 2 for a fragment stage.
base::Result<std::vector<uint32_t>> fix_up(std::span<const uint32_t> words, uint32_t sampler_set);

// Pointee of each UniformConstant pointer type.
std::unordered_map<uint32_t, uint32_t> pointer_types(std::span<const Instruction> instructions);
// Pointer type of each variable.
std::unordered_map<uint32_t, uint32_t> variable_types(std::span<const Instruction> instructions);
// For each image type, the sampled-image type declared over it.
std::unordered_map<uint32_t, uint32_t> sampled_image_types(std::span<const Instruction> instructions);

}  // namespace render::spirv
