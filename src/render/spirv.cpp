#include "render/spirv.h"

#include <fmt/format.h>

#include <map>
#include <unordered_set>

namespace render::spirv {
namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kHeaderWords = 5;

enum Op : uint32_t {
    OpName = 5,
    OpMemberName = 6,
    OpEntryPoint = 15,
    OpTypeImage = 25,
    OpTypeSampledImage = 27,
    OpTypePointer = 32,
    OpVariable = 59,
    OpLoad = 61,
    OpDecorate = 71,
    OpSampledImage = 86,
    OpImage = 100,
};
constexpr uint32_t kUniformConstant = 0;
constexpr uint32_t kBinding = 33;
constexpr uint32_t kDescriptorSet = 34;

uint32_t opcode(Instruction in) { return in[0] & 0xffff; }
uint32_t word(uint32_t count, uint32_t op) { return count << 16 | op; }

base::Result<std::vector<Instruction>> split(std::span<const uint32_t> words) {
    std::vector<Instruction> out;
    size_t at = kHeaderWords;
    while (at < words.size()) {
        const uint32_t count = words[at] >> 16;
        if (count == 0 || count > words.size() - at) return base::fail("malformed SPIR-V");
        out.push_back(words.subspan(at, count));
        at += count;
    }
    return out;
}

// The words of OpEntryPoint after its name string: the literal string ends with the word
// whose last byte is zero.
size_t entry_point_interface_start(Instruction in) {
    size_t at = 3;
    while (at < in.size()) {
        const uint32_t w = in[at++];
        if ((w >> 24) == 0) break;
    }
    return at;
}

}  // namespace

std::unordered_map<uint32_t, uint32_t> pointer_types(std::span<const Instruction> instructions) {
    std::unordered_map<uint32_t, uint32_t> out;
    for (Instruction in : instructions)
        if (opcode(in) == OpTypePointer && in.size() == 4 && in[2] == kUniformConstant) out[in[1]] = in[3];
    return out;
}

std::unordered_map<uint32_t, uint32_t> variable_types(std::span<const Instruction> instructions) {
    std::unordered_map<uint32_t, uint32_t> out;
    for (Instruction in : instructions)
        if (opcode(in) == OpVariable && in.size() >= 3) out[in[2]] = in[1];
    return out;
}

std::unordered_map<uint32_t, uint32_t> sampled_image_types(std::span<const Instruction> instructions) {
    std::unordered_map<uint32_t, uint32_t> out;
    for (Instruction in : instructions)
        if (opcode(in) == OpTypeSampledImage && in.size() >= 3) out[in[2]] = in[1];
    return out;
}

base::Result<std::vector<uint32_t>> fix_up(std::span<const uint32_t> words, uint32_t sampler_set) {
    if (words.size() < kHeaderWords || words[0] != kMagic) return base::fail("not SPIR-V");
    const std::vector<Instruction> instructions = TRY(split(words));
    // New ids start at the header's bound, which is raised to cover them at the end.
    uint32_t next_id = words[3];

    std::unordered_map<uint32_t, uint32_t> binding, set;
    for (Instruction in : instructions) {
        if (opcode(in) != OpDecorate || in.size() < 4) continue;
        if (in[2] == kBinding) binding[in[1]] = in[3];
        if (in[2] == kDescriptorSet) set[in[1]] = in[3];
    }
    // The translator writes each sampler2D as a texture at binding 2k and its sampler at 2k + 1
    // of the stage's sampler set; other sets hold uniform buffers and are left alone.
    // Ordered, so that new ids come out the same on every run.
    std::map<uint32_t, uint32_t> texture_binding;
    std::unordered_set<uint32_t> samplers;
    for (const auto& [id, b] : binding) {
        const auto s = set.find(id);
        if (s == set.end() || s->second != sampler_set) continue;
        if (b % 2 == 0) texture_binding[id] = b;
        else samplers.insert(id);
    }
    if (texture_binding.empty()) return std::vector<uint32_t>(words.begin(), words.end());

    const auto pointers = pointer_types(instructions);
    const auto variables = variable_types(instructions);
    const auto existing_sampled = sampled_image_types(instructions);

    std::unordered_map<uint32_t, uint32_t> texture_image;  // texture variable -> image type
    struct Combined { uint32_t sampled; uint32_t pointer; };
    std::map<uint32_t, Combined> combined;  // image type -> its combined types
    for (const auto& [texture, b] : texture_binding) {
        const auto var = variables.find(texture);
        const auto pointee = var == variables.end() ? pointers.end() : pointers.find(var->second);
        if (pointee == pointers.end()) return base::fail(fmt::format("texture {} has no image type", texture));
        texture_image[texture] = pointee->second;
        combined.try_emplace(pointee->second, Combined{});
    }
    // Textures over one image type share one combined type. A sampled-image type the module
    // already declares keeps its id, so the instructions that name it stay valid; it is moved to
    // just after its image type below, since the new pointer type must follow it.
    for (auto& [image, c] : combined) {
        const auto found = existing_sampled.find(image);
        c.sampled = found != existing_sampled.end() ? found->second : next_id++;
        c.pointer = next_id++;
    }
    auto combined_of_texture = [&](uint32_t texture) { return combined.at(texture_image.at(texture)); };

    std::vector<uint32_t> out(words.begin(), words.begin() + kHeaderWords);
    out.reserve(words.size() + 16);
    auto emit = [&](std::initializer_list<uint32_t> ws) { out.insert(out.end(), ws); };
    std::unordered_map<uint32_t, uint32_t> loaded_textures;  // load result -> texture variable
    std::unordered_set<uint32_t> loaded_samplers;

    // One pass in module order: every type is declared before its first use, so each rewrite can
    // put what it adds right where the module first needs it.
    for (Instruction in : instructions) {
        switch (opcode(in)) {
        case OpName:
        case OpMemberName:
            if (in.size() >= 2 && samplers.contains(in[1])) continue;
            break;
        case OpDecorate:
            if (in.size() >= 2 && samplers.contains(in[1])) continue;
            // The combined variables are numbered 0, 1, 2, ... as the GPU API expects: texture 2k
            // takes binding k, the slot of the pair it now stands for.
            if (in.size() >= 4 && texture_binding.contains(in[1]) && in[2] == kBinding) {
                emit({in[0], in[1], in[2], in[3] / 2});
                for (size_t k = 4; k < in.size(); ++k) out.push_back(in[k]);
                continue;
            }
            break;
        case OpEntryPoint: {
            // The interface may not name a variable that no longer exists.
            const size_t start = entry_point_interface_start(in);
            const size_t head = out.size();
            out.insert(out.end(), in.begin(), in.begin() + std::min(start, in.size()));
            for (size_t k = start; k < in.size(); ++k)
                if (!samplers.contains(in[k])) out.push_back(in[k]);
            out[head] = word(static_cast<uint32_t>(out.size() - head), OpEntryPoint);
            continue;
        }
        case OpTypeImage:
            if (in.size() >= 2) {
                const auto c = combined.find(in[1]);
                if (c != combined.end()) {
                    out.insert(out.end(), in.begin(), in.end());
                    emit({word(3, OpTypeSampledImage), c->second.sampled, in[1]});
                    emit({word(4, OpTypePointer), c->second.pointer, kUniformConstant, c->second.sampled});
                    continue;
                }
            }
            break;
        case OpTypeSampledImage:
            // Already written after its image type, with the same id.
            if (in.size() >= 3 && combined.contains(in[2])) continue;
            break;
        case OpVariable:
            if (in.size() >= 3 && samplers.contains(in[2])) continue;
            if (in.size() >= 3 && texture_binding.contains(in[2])) {
                out.push_back(in[0]);
                out.push_back(combined_of_texture(in[2]).pointer);
                out.insert(out.end(), in.begin() + 2, in.end());
                continue;
            }
            break;
        case OpLoad:
            if (in.size() >= 4 && samplers.contains(in[3])) {
                loaded_samplers.insert(in[2]);
                continue;
            }
            // The texture variable now holds a combined image-sampler. Loading it and taking its
            // image under the old result id keeps every other use of the loaded image (size
            // queries, fetches) valid as it was.
            if (in.size() >= 4 && texture_binding.contains(in[3])) {
                const uint32_t sampled = next_id++;
                emit({word(4, OpLoad), combined_of_texture(in[3]).sampled, sampled, in[3]});
                emit({word(4, OpImage), in[1], in[2], sampled});
                loaded_textures[in[2]] = in[3];
                continue;
            }
            break;
        case OpSampledImage:
            // Pairing an image with a sampler becomes a load of the combined variable, which is
            // only possible when the image came straight from a texture variable's load.
            if (in.size() >= 5 && loaded_samplers.contains(in[4])) {
                const auto texture = loaded_textures.find(in[3]);
                if (texture == loaded_textures.end())
                    return base::fail("sampled image whose texture isn't loaded directly");
                emit({word(4, OpLoad), in[1], in[2], texture->second});
                continue;
            }
            break;
        default:
            break;
        }
        out.insert(out.end(), in.begin(), in.end());
    }
    out[3] = next_id;
    return out;
}

}  // namespace render::spirv
