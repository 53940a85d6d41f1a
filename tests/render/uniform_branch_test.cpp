// The built-in shaders never branch on uniform values alone. Mesa's software Vulkan driver
// specialises a shader on such uniforms and compiles it again each time the uniform block moves,
// which happens on every draw; with branches like these a frame of 1,000 cubes took 28 seconds.
#include <gtest/gtest.h>
#include <spirv-tools/libspirv.h>
#include <spirv_cross/spirv.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/files.h"
#include "render/builtin_shaders.h"
#include "render/program.h"
#include "render/shader.h"

namespace render::shader {
namespace {

// What a value depends on, ordered so that combining two is their maximum.
enum class Source { Constant, Uniform, Varying };

// One instruction with its operands split by kind. `result` is 0 when the instruction produces no
// id.
struct Instr {
    uint32_t opcode;
    uint32_t result;
    std::vector<uint32_t> ids;       // id operands, in order
    std::vector<uint32_t> literals;  // literal operands, in order
};

// Flattens a module into a list in binary order. The bytes are copied into words first, because
// the span need not be aligned for 32-bit reads.
std::vector<Instr> parse(std::span<const uint8_t> code) {
    std::vector<Instr> out;
    std::vector<uint32_t> words(code.size() / 4);
    std::memcpy(words.data(), code.data(), words.size() * 4);
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_0);
    auto on_instruction = [](void* user, const spv_parsed_instruction_t* in) {
        Instr instr{in->opcode, in->result_id, {}, {}};
        for (uint16_t i = 0; i < in->num_operands; ++i) {
            const spv_parsed_operand_t& operand = in->operands[i];
            const uint32_t word = in->words[operand.offset];
            // Scopes and memory semantics are passed as ids in SPIR-V, so they count as ids here.
            // The result type and result id are left out, which makes ids[0] the first real
            // operand: the pointer of a load or store, the condition of a branch. Only the first
            // word of a longer literal is kept.
            if (operand.type == SPV_OPERAND_TYPE_ID || operand.type == SPV_OPERAND_TYPE_SCOPE_ID ||
                operand.type == SPV_OPERAND_TYPE_MEMORY_SEMANTICS_ID)
                instr.ids.push_back(word);
            else if (operand.type != SPV_OPERAND_TYPE_TYPE_ID && operand.type != SPV_OPERAND_TYPE_RESULT_ID)
                instr.literals.push_back(word);
        }
        static_cast<std::vector<Instr>*>(user)->push_back(std::move(instr));
        return SPV_SUCCESS;
    };
    const spv_result_t result =
        spvBinaryParse(context, &out, words.data(), words.size(), nullptr, on_instruction, nullptr);
    spvContextDestroy(context);
    EXPECT_EQ(result, SPV_SUCCESS);
    return out;
}

// Results of these opcodes count as varying even when every operand is uniform, since what is read
// comes from an image. The two tests are ranges over the opcode numbers.
bool is_image_op(uint32_t op) {
    return (op >= SpvOpSampledImage && op <= SpvOpImageQuerySamples) ||
           (op >= SpvOpImageSparseSampleImplicitLod && op <= SpvOpImageSparseRead);
}

// Conditional branches and switches of a stage whose condition is built from uniform values
// and constants only.
int uniform_branches(std::span<const uint8_t> code) {
    // The analysis gives each id the lowest source, raises it from its operands until a whole pass
    // changes nothing, and only then counts branches. Counting earlier could take a condition for
    // uniform that a later instruction makes varying.
    const std::vector<Instr> module = parse(code);
    std::unordered_map<uint32_t, SpvStorageClass> variable_class;
    std::unordered_map<uint32_t, uint32_t> root;  // pointer -> the variable it points into
    std::unordered_map<uint32_t, Source> value;   // values and function variables
    // An id without an entry reads as Constant. That covers labels as well as values that the
    // current pass has not reached yet.
    auto source_of = [&](uint32_t id) {
        const auto it = value.find(id);
        return it == value.end() ? Source::Constant : it->second;
    };
    // Sources only ever go up. With three levels an id can change at most twice, so the passes
    // below must come to an end.
    auto raise = [&](uint32_t id, Source s, bool& changed) {
        Source& current = value.try_emplace(id, Source::Constant).first->second;
        if (s > current) {
            current = s;
            changed = true;
        }
    };
    for (const Instr& in : module)
        if (in.opcode == SpvOpVariable) {
            // The storage class is the first literal operand of OpVariable. Roots are recorded
            // before the passes start, so that every access chain can find its variable.
            variable_class[in.result] = SpvStorageClass(in.literals.at(0));
            root[in.result] = in.result;
        }

    // Loads through function variables and loop phis need the values of later instructions.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Instr& in : module) {
            switch (in.opcode) {
                case SpvOpVariable:
                case SpvOpFunction:
                case SpvOpLabel:
                    break;
                case SpvOpFunctionParameter:
                case SpvOpFunctionCall:
                    // Values are not followed into or out of functions. Parameters and call
                    // results are taken as varying, so a branch on them is not counted.
                    raise(in.result, Source::Varying, changed);
                    break;
                case SpvOpAccessChain:
                case SpvOpInBoundsAccessChain: {
                    // The root is handed on from the base pointer, so a chain built on another
                    // chain still leads to the variable.
                    if (root.count(in.ids[0])) root[in.result] = root[in.ids[0]];
                    Source indices = Source::Constant;
                    for (size_t i = 1; i < in.ids.size(); ++i) indices = std::max(indices, source_of(in.ids[i]));
                    // A pointer carries the source of its indices. An element of a uniform array
                    // picked by a varying index is therefore varying once loaded, although the
                    // array itself is uniform.
                    raise(in.result, std::max(indices, source_of(in.ids[0])), changed);
                    break;
                }
                case SpvOpLoad: {
                    const auto r = root.find(in.ids[0]);
                    // A pointer with no known root gets a class that matches neither test below,
                    // so its load stays varying. The same goes for inputs, samplers and other
                    // storage classes not named here.
                    const SpvStorageClass storage = r == root.end() ? SpvStorageClassMax : variable_class[r->second];
                    Source s = Source::Varying;
                    if (storage == SpvStorageClassUniform || storage == SpvStorageClassPushConstant)
                        s = std::max(Source::Uniform, source_of(in.ids[0]));
                    else if (storage == SpvStorageClassFunction)
                        s = std::max(source_of(r->second), source_of(in.ids[0]));
                    raise(in.result, s, changed);
                    break;
                }
                case SpvOpStore: {
                    const auto r = root.find(in.ids[0]);
                    // The whole variable is raised, even when the store goes to one element, and
                    // without regard to the order of stores and loads. Stores to other storage
                    // classes can be skipped, because loads from those never consult the stored
                    // value.
                    if (r != root.end() && variable_class[r->second] == SpvStorageClassFunction)
                        raise(r->second, std::max(source_of(in.ids[1]), source_of(in.ids[0])), changed);
                    break;
                }
                default: {
                    if (in.result == 0) break;
                    // Any other result takes the highest source among its operands. For `i <
                    // u_count` with i counting up from 0, i is Constant and u_count is Uniform, so
                    // the comparison is Uniform. For `i < 4` it stays Constant.
                    Source s = is_image_op(in.opcode) ? Source::Varying : Source::Constant;
                    for (uint32_t id : in.ids) s = std::max(s, source_of(id));
                    raise(in.result, s, changed);
                }
            }
        }
    }
    int count = 0;
    // The condition or selector is the first id, ahead of the branch targets. Only an exact
    // Uniform counts: constant and varying conditions are both passed over.
    for (const Instr& in : module)
        if ((in.opcode == SpvOpBranchConditional || in.opcode == SpvOpSwitch) &&
            source_of(in.ids.at(0)) == Source::Uniform)
            ++count;
    return count;
}

// Compiles the pair as a SPIR-V program and examines one stage. A failed compile gives -1, which
// no real count can equal.
int uniform_branches(const std::string& vertex, const std::string& fragment, bool of_fragment) {
    auto compiled = compile_program(vertex, fragment, ShaderBackend::Spirv);
    EXPECT_TRUE(compiled) << compiled.error();
    if (!compiled) return -1;
    return uniform_branches(of_fragment ? compiled->fragment.code : compiled->vertex.code);
}

TEST(UniformBranches, TheCheckFindsBranchesOnUniformsOnly) {
    const std::string vertex = "#version 330 core\nlayout(location = 0) in vec3 a_pos;\nuniform bool u_on;\n"
                               "void main() {\n    gl_Position = vec4(a_pos, 1.0);\n}\n";
    struct Case {
        const char* body;
        int branches;
    };
    // The first three conditions use only uniforms and constants. Comparing with gl_FragCoord
    // makes the fourth varying, and the loop to 4 is constant. The last has a uniform condition
    // but picks between two values that already exist, which needs no branch instruction, so
    // nothing is counted.
    const Case cases[] = {
        {"if (u_on) { frag = vec4(1.0); }", 1},
        {"for (int i = 0; i < u_count; ++i) { frag += vec4(0.1); }", 1},
        {"frag = u_on && u_level > 0.5 ? vec4(1.0) : vec4(0.0);", 1},  // && branches in SPIR-V
        {"if (u_level > gl_FragCoord.x) { frag = vec4(1.0); }", 0},
        {"for (int i = 0; i < 4; ++i) { frag += vec4(0.1); }", 0},
        {"vec4 lit = texture(u_tex, gl_FragCoord.xy); frag = u_on ? lit : frag;", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string fragment = std::string("#version 330 core\nuniform bool u_on;\nuniform int u_count;\n") +
                                     "uniform float u_level;\nuniform sampler2D u_tex;\nout vec4 frag;\n" +
                                     "void main() {\n    frag = vec4(0.0);\n    " + c.body + "\n}\n";
        EXPECT_EQ(uniform_branches(vertex, fragment, true), c.branches);
    }
}

TEST(UniformBranches, NoBuiltInShaderBranchesOnUniformsAlone) {
    using namespace builtin_shaders;
    struct Program {
        const char* name;
        const std::string& vertex;
        const std::string& fragment;
    };
    const Program programs[] = {
        {"pbr", default_vertex(), pbr_fragment()},         {"shadow", default_vertex(), shadow_fragment()},
        {"sky", sky_vertex(), sky_fragment()},             {"bloom", post_vertex(), bloom_fragment()},
        {"composite", post_vertex(), composite_fragment()},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(uniform_branches(p.vertex, p.fragment, false), 0) << "vertex stage";
        EXPECT_EQ(uniform_branches(p.vertex, p.fragment, true), 0) << "fragment stage";
    }
    // A mod's surface function spliced into the default shader keeps the property.
    const std::string surface = "uniform float u_glow;\nvoid surface(inout Surface s) {\n"
                                "    s.emissive += vec3(u_glow);\n}\n";
    EXPECT_EQ(uniform_branches(default_vertex(), surface, true), 0) << "spliced fragment stage";
}

// The GLSL blocks of the mod author's guide, in order.
std::vector<std::string> guide_shaders() {
    const auto guide = base::read_file(MORVIC_MODS "/README.md");
    EXPECT_TRUE(guide) << guide.error();
    std::vector<std::string> found;
    if (!guide) return found;
    constexpr std::string_view kOpen = "\n```glsl\n";
    for (std::size_t at = guide->find(kOpen); at != std::string::npos; at = guide->find(kOpen, at)) {
        const std::size_t body = at + kOpen.size();
        // The search starts at the newline that ends the opening fence, so a block with no lines
        // is closed at once. Then end is body - 1 and the length below is 0. Otherwise the length
        // takes in the last line's newline.
        const std::size_t end = guide->find("\n```", body - 1);
        // A block that is never closed is dropped, and the search stops there.
        if (end == std::string::npos) break;
        found.push_back(guide->substr(body, end + 1 - body));
        at = end + 1;
    }
    return found;
}

TEST(UniformBranches, TheGuidesShadersCompileReadOnlyTheAppsUniformsAndNeverBranchOnThem) {
    const std::vector<std::string> shaders = guide_shaders();
    // Without this minimum, a guide that could not be read or whose fences changed would leave the
    // loop nothing to check.
    ASSERT_GE(shaders.size(), 2u);  // the lamp's whole fragment shader and a surface function
    for (const std::string& fragment : shaders) {
        SCOPED_TRACE(fragment);
        auto compiled = compile_program(builtin_shaders::default_vertex(), fragment, ShaderBackend::Spirv);
        ASSERT_TRUE(compiled) << compiled.error();
        // A `u_` name the app does not set would read zero, whatever the guide says it holds.
        for (const auto& [member, slot] : compiled->fragment.uniforms) {
            // Some members carry a `_b_` prefix, which has to go before the name is compared with
            // the app's names.
            const std::string name = member.starts_with("_b_") ? member.substr(3) : member;
            if (!name.starts_with("u_")) continue;
            bool set_by_app = false;
            for (size_t i = 0; i < size_t(Builtin::Count); ++i) set_by_app |= builtin_name(Builtin(i)) == name;
            EXPECT_TRUE(set_by_app) << name;
        }
        EXPECT_EQ(uniform_branches(compiled->fragment.code), 0);
    }
}

}  // namespace
}  // namespace render::shader
