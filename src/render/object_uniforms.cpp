/*
 * Copies an object's named float lists into one stage's uniform block, where a later entry
 * overwrites an earlier one.
 */
#include "render/object_uniforms.h"

#include <span>

namespace render {

void write_object_uniforms(UniformBytes& block, const engine::world::Uniforms& uniforms) {
    for (const engine::world::Uniforms::Entry& entry : uniforms)
        block.set(entry.name, std::span<const float>(entry.value.floats));
}

}  // namespace render
