// Fuzz target over glTF and GLB models as mods and packages ship them: any file gives a model
// or an error, and a model keeps within what the renderer and the poses rely on: every index
// names a vertex, node, image or joint that is there, images are RGBA within the side limit
// and the memory budget, and its clips sample without reading past their keys.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check.h"
#include "engine/core/model.h"
#include "input_file.h"
#include "rune/memory.h"

namespace {

constexpr int64_t kLimit = 32 << 20;

void check_model(const engine::core::Model& model) {
    const std::size_t nodes = model.nodes.size();
    for (const engine::core::ModelNode& node : model.nodes) fuzz::check(!node.parent || *node.parent < nodes);
    std::vector<bool> seen(nodes);
    for (uint32_t n : model.order) {
        fuzz::check(n < nodes && !seen[n]);
        seen[n] = true;
        if (const auto parent = model.nodes[n].parent) fuzz::check(seen[*parent]);
    }
    const auto texture = [&](std::optional<uint32_t> image) { fuzz::check(!image || *image < model.images.size()); };
    for (const engine::core::ModelPrimitive& p : model.primitives) {
        fuzz::check(p.node < nodes && p.indices.size() % 3 == 0);
        for (uint32_t i : p.indices) fuzz::check(i < p.vertices.size());
        for (const engine::core::MorphTarget& target : p.morph_targets)
            for (const engine::core::MorphDelta& delta : target.deltas) fuzz::check(delta.vertex < p.vertices.size());
        texture(p.base_color_texture);
        texture(p.normal_texture);
        texture(p.metallic_roughness_texture);
        texture(p.occlusion_texture);
        texture(p.emissive_texture);
    }
    for (const engine::core::ModelImage& image : model.images) {
        fuzz::check(image.width <= uint32_t(engine::core::Model::kMaxImageSide) && image.height <= uint32_t(engine::core::Model::kMaxImageSide));
        fuzz::check(image.pixels.empty() || image.pixels.size() == std::size_t(image.width) * image.height * 4);
        fuzz::check(int64_t(image.pixels.size()) <= kLimit);
    }
    if (model.skin)
        for (uint32_t joint : model.skin->joints) fuzz::check(joint < nodes);
    for (const engine::core::AnimationClip& clip : model.clips)
        for (const engine::core::ClipChannel& channel : clip.channels) fuzz::check(channel.node < nodes);

    fuzz::check(model.rest_node_matrices().size() == nodes);
    for (uint32_t c = 0; c < model.clips.size(); ++c) {
        for (const float time : {0.0f, model.clips[c].duration * 0.5f, model.clips[c].duration + 1}) {
            engine::core::Pose pose(nodes);
            model.sample_clip(c, time, pose);
            engine::core::NodeMorphWeights weights;
            for (const engine::core::ModelPrimitive& p : model.primitives) weights[p.node] = p.weights;
            model.sample_clip_weights(c, time, weights);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool binary = bytes.starts_with("glTF");
    const auto path = fuzz::input_file(binary ? "model.glb" : "model.gltf", bytes);
    rune::memory::Scope limit(kLimit);
    if (auto model = engine::core::Model::load_gltf(path)) check_model(*model);
    else fuzz::check(!model.error().empty());
    return 0;
}
