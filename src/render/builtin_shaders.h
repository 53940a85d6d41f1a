#pragma once
// The renderer's own GLSL sources. The default vertex and PBR fragment shaders are also the
// contract that mod shaders see: the same attributes, uniforms, textures and varyings.
#include <string>

namespace render::builtin_shaders {

const std::string& default_vertex();
const std::string& pbr_fragment();
const std::string& shadow_fragment();
const std::string& sky_vertex();
const std::string& sky_fragment();
const std::string& post_vertex();
const std::string& bloom_fragment();
const std::string& composite_fragment();

}  // namespace render::builtin_shaders
