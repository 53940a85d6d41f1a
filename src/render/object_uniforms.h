#pragma once
// The uniforms that a mod gives an actor or an instance set, written into one stage's block of
// a draw. The draw writes its own values first, so an entry named like one of them replaces it
// for that object; names the stage does not declare are skipped.
#include "engine/world/uniforms.h"
#include "render/uniform_bytes.h"

namespace render {

// Each entry in list order, its floats filling the uniform and then its next array elements.
void write_object_uniforms(UniformBytes& block, const engine::world::Uniforms& uniforms);

}  // namespace render
