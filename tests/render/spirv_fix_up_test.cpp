/*
 * Tests fix_up, which merges the separate texture and sampler variables of one descriptor set into
 * combined sampled images. three_texture_fragment makes real input through the rewrite and a GLSL
 * compile, and decode splits a module into instructions so that the state before and after can be
 * compared. The error paths use small modules put together by hand from module and op. The set
 * number passed to fix_up decides which textures it touches; the rewrite puts fragment textures in
 * set 2.
 */
#include <gtest/gtest.h>

#include <map>

#include "render/shader_rewrite.h"
#include "render/spirv.h"
#include "spirv_tool.h"

namespace render::spirv {
namespace {

// Opcode numbers from the SPIR-V specification. An instruction's first word holds its opcode in
// the low 16 bits and its length in words in the high 16.
constexpr uint32_t kOpTypeImage = 25, kOpTypeSampler = 26, kOpTypeSampledImage = 27, kOpVariable = 59,
                   kOpDecorate = 71, kOpName = 5;

// Both maps are keyed by the id that the decoration applies to.
struct Decoded {
    std::vector<std::vector<uint32_t>> instructions;
    std::map<uint32_t, uint32_t> binding, set;
};

Decoded decode(const std::vector<uint32_t>& words) {
    Decoded d;
    // Skips the five header words, then steps by each instruction's own length, which counts its
    // first word. A length of 0 would never advance, so the input must be well formed.
    for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
        d.instructions.emplace_back(words.begin() + at, words.begin() + at + (words[at] >> 16));
        const auto& in = d.instructions.back();
        // A decoration holds the target id, the kind and then the value. The opcode is tested
        // first because shorter instructions have no third word to read.
        if ((in[0] & 0xffff) == kOpDecorate && in[2] == 33) d.binding[in[1]] = in[3];
        if ((in[0] & 0xffff) == kOpDecorate && in[2] == 34) d.set[in[1]] = in[3];
    }
    return d;
}

size_t count_op(const Decoded& d, uint32_t op) {
    size_t n = 0;
    for (const auto& in : d.instructions) n += (in[0] & 0xffff) == op;
    return n;
}

std::vector<uint32_t> three_texture_fragment() {
    // Two samplers share a declaration and the third has its own. textureSize asks u_c for its
    // size without sampling it, so that texture is used in two ways.
    const std::string source =
        "#version 330 core\nin vec2 v_uv;\nuniform float u_k;\nuniform sampler2D u_a, u_b;\n"
        "uniform sampler2D u_c;\nout vec4 frag;\n"
        "void main() { frag = texture(u_a, v_uv) * u_k + texture(u_b, v_uv) + texture(u_c, v_uv)"
        " + vec4(vec2(textureSize(u_c, 0)), 0.0, 0.0); }\n";
    auto rewritten = shader::rewrite_stage(source, shader::Stage::Fragment, {{"v_uv", 0}});
    EXPECT_TRUE(rewritten) << rewritten.error();
    return render_test::compile_glsl450(rewritten->text, true);
}

TEST(SpirvFixUp, MergesTexturesAndSamplers) {
    const auto input = three_texture_fragment();
    const Decoded before = decode(input);
    auto fixed = fix_up(input, 2);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ(render_test::spirv_val_words(*fixed), "");
    const Decoded after = decode(*fixed);

    std::vector<uint32_t> set2_bindings, block_bindings;
    for (const auto& [id, set] : after.set) {
        if (set == 2) set2_bindings.push_back(after.binding.at(id));
        if (set == 3) block_bindings.push_back(after.binding.at(id));
    }
    // The map yields bindings in id order, which says nothing about their numbers, so they are
    // sorted before the comparison.
    std::sort(set2_bindings.begin(), set2_bindings.end());
    EXPECT_EQ(set2_bindings, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(block_bindings, std::vector<uint32_t>{0});  // the uniform block is left alone
    EXPECT_EQ(count_op(after, kOpName), count_op(before, kOpName) - 3);  // sampler names gone
    // No sampler variable is left; the type itself may stay.
    for (const auto& in : after.instructions) {
        if ((in[0] & 0xffff) == kOpVariable) {
            // The second operand of a variable is its own id. Merged textures end at binding 2, so
            // a higher binding would mean a sampler left behind.
            EXPECT_FALSE(after.binding.contains(in[2]) && after.binding.at(in[2]) > 2);
        }
    }
    // Word 3 of the header is the id bound, which must stay above every id in use. New ids may
    // raise it, but it must not drop.
    EXPECT_GE((*fixed)[3], input[3]);
}

TEST(SpirvFixUp, ExistingSampledTypeIsDefinedOnceAfterItsImage) {
    const auto input = three_texture_fragment();
    uint32_t existing = 0;
    // Building sampler2D(texture, sampler) in the rewritten text already puts this type into the
    // input.
    for (const auto& in : decode(input).instructions)
        if ((in[0] & 0xffff) == kOpTypeSampledImage) existing = in[1];
    ASSERT_NE(existing, 0u);
    auto fixed = fix_up(input, 2);
    ASSERT_TRUE(fixed) << fixed.error();
    const Decoded after = decode(*fixed);
    size_t definitions = 0;
    for (size_t i = 0; i < after.instructions.size(); ++i) {
        const auto& in = after.instructions[i];
        if ((in[0] & 0xffff) != kOpTypeSampledImage) continue;
        ++definitions;
        EXPECT_EQ(in[1], existing);
        ASSERT_GT(i, 0u);
        // SPIR-V forbids declaring the same sampled image type twice and wants types defined
        // before use. So the existing one is kept under its id and must stand directly after its
        // image type, ahead of anything that refers to it.
        EXPECT_EQ(after.instructions[i - 1][0] & 0xffff, kOpTypeImage);
    }
    EXPECT_EQ(definitions, 1u);
}

TEST(SpirvFixUp, ModuleWithoutTexturesInTheSetComesBackUnchanged) {
    const auto input = three_texture_fragment();
    // The textures are in set 2, so asking for set 0 finds nothing to merge and the words must
    // come back identical.
    auto same = fix_up(input, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, input);
}

// A hand-made module: the words need not form a valid program for these paths.
std::vector<uint32_t> module(std::vector<uint32_t> body) {
    // The fourth header word is the id bound; 100 is above the ids used in the bodies below, the
    // highest being 99.
    std::vector<uint32_t> words{0x07230203, 0x00010000, 0, 100, 0};
    words.insert(words.end(), body.begin(), body.end());
    return words;
}
// The count includes this first word, so op(4, ...) is followed by three operands.
uint32_t op(uint32_t count, uint32_t code) { return count << 16 | code; }

TEST(SpirvFixUp, Errors) {
    EXPECT_EQ(fix_up(std::vector<uint32_t>{0x07230203, 0, 0, 1}, 2).error(), "not SPIR-V");
    EXPECT_EQ(fix_up(std::vector<uint32_t>{0x12345678, 0, 0, 1, 0}, 2).error(), "not SPIR-V");
    // A length of 0 can't be stepped over, and in the next case a four-word instruction has only
    // three words left.
    EXPECT_EQ(fix_up(module({0}), 2).error(), "malformed SPIR-V");
    EXPECT_EQ(fix_up(module({op(4, kOpDecorate), 1, 33}), 2).error(), "malformed SPIR-V");
    // A texture binding on an id that no variable declares.
    EXPECT_EQ(fix_up(module({op(4, kOpDecorate), 9, 33, 0, op(4, kOpDecorate), 9, 34, 2}), 2).error(),
              "texture 9 has no image type");
    // Texture 10 and sampler 11; the sampled image is built from an image that is not a load.
    const std::vector<uint32_t> body{
        op(4, kOpDecorate), 10, 33, 0, op(4, kOpDecorate), 10, 34, 2,
        op(4, kOpDecorate), 11, 33, 1, op(4, kOpDecorate), 11, 34, 2,
        op(9, kOpTypeImage), 20, 1, 1, 0, 0, 0, 1, 0,
        op(2, kOpTypeSampler), 21,
        op(4, 32), 22, 0, 20, op(4, 32), 23, 0, 21,
        op(4, kOpVariable), 22, 10, 0, op(4, kOpVariable), 23, 11, 0,
        op(4, 61), 21, 30, 11,
        op(5, 86), 24, 31, 99, 30,
    };
    // Id 30 is the load of sampler 11, but 99, used as the image, is the result of no load.
    // Without one, fix_up can't tell which texture variable the pair belongs to.
    EXPECT_EQ(fix_up(module(body), 2).error(), "sampled image whose texture isn't loaded directly");
}

}  // namespace
}  // namespace render::spirv
