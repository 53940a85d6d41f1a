#pragma once
// Runs the SPIR-V validator tool on device code, as an independent check of what we emit.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace render_test {

// The validator's output, or an empty text when the module is valid.
std::string spirv_val(std::span<const uint8_t> code);
std::string spirv_val_words(std::span<const uint32_t> words);

// GLSL 450 compiled straight to SPIR-V words, for fix-up inputs.
std::vector<uint32_t> compile_glsl450(const std::string& source, bool fragment);

}  // namespace render_test
