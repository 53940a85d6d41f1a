#pragma once
// One stage's uniform block for one draw: zero-filled, then written by uniform name. A block
// reset for the next draw keeps its storage, so that a pass of thousands of draws allocates once.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/program.h"

namespace render {

class UniformBytes {
public:
    UniformBytes() = default;
    explicit UniformBytes(const UniformBlock& block) { reset(block); }

    // Zero bytes of `block`'s size, to be written for `block`.
    void reset(const UniformBlock& block) {
        block_ = &block;
        bytes_.assign(block.size, 0);
    }

    void set(std::string_view name, std::span<const float> values) {
        shader::set_uniform(block_->layout, bytes_, name, values);
    }
    // A built-in, through the slot resolved with the program; the same bytes as by name.
    void set(Builtin uniform, std::span<const float> values) {
        if (!block_->resolved) return set(builtin_name(uniform), values);
        if (const auto& slot = block_->builtins[size_t(uniform)]) shader::write_uniform(*slot, bytes_, values);
    }
    void set(Builtin uniform, float value) { set(uniform, std::span<const float>(&value, 1)); }
    void set(Builtin uniform, bool value) { set(uniform, value ? 1.0f : 0.0f); }
    void set(Builtin uniform, const glm::vec3& v) { set(uniform, std::span<const float>(glm::value_ptr(v), 3)); }
    void set(Builtin uniform, const glm::vec4& v) { set(uniform, std::span<const float>(glm::value_ptr(v), 4)); }
    void set(Builtin uniform, const glm::mat4& m) { set(uniform, std::span<const float>(glm::value_ptr(m), 16)); }
    void set(std::string_view name, float value) { set(name, std::span<const float>(&value, 1)); }
    void set(std::string_view name, bool value) { set(name, value ? 1.0f : 0.0f); }
    void set(std::string_view name, const glm::vec2& v) { set(name, std::span<const float>(glm::value_ptr(v), 2)); }
    void set(std::string_view name, const glm::vec3& v) { set(name, std::span<const float>(glm::value_ptr(v), 3)); }
    void set(std::string_view name, const glm::vec4& v) { set(name, std::span<const float>(glm::value_ptr(v), 4)); }
    void set(std::string_view name, const glm::mat4& m) {
        set(name, std::span<const float>(glm::value_ptr(m), 16));
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    const UniformBlock* block_ = nullptr;
    std::vector<uint8_t> bytes_;
};

// Pushes a block as uniform slot 0 of its stage; an empty block pushes nothing.
inline void push_vertex_uniforms(SDL_GPUCommandBuffer* command_buffer, const UniformBytes& block) {
    if (!block.bytes().empty())
        SDL_PushGPUVertexUniformData(command_buffer, 0, block.bytes().data(), Uint32(block.bytes().size()));
}
inline void push_fragment_uniforms(SDL_GPUCommandBuffer* command_buffer, const UniformBytes& block) {
    if (!block.bytes().empty())
        SDL_PushGPUFragmentUniformData(command_buffer, 0, block.bytes().data(), Uint32(block.bytes().size()));
}

}  // namespace render
