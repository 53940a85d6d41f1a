/*
 * Takes GLSL 330 shaders through the steps that compile_program joins and looks for registers,
 * slots, entry points and error texts in the result. front_end does the rewrite and the SPIR-V
 * compile, and write_source turns that SPIR-V into HLSL or Metal source, which is searched for
 * pieces of text and not compared whole. The other tests call compile_program or translate_stage,
 * so they also cover how an error from one step reaches the caller.
 */
#include <gtest/gtest.h>

#include "render/builtin_shaders.h"
#include "render/d3d_compile.h"
#include "render/shader.h"
#include "render/shader_rewrite.h"
#include "render/shader_translator.h"

namespace render::shader {
namespace {

const std::string kThreeSamplers =
    "#version 330 core\nin vec2 v_uv;\nuniform vec4 u_tint;\nuniform sampler2D u_a;\nuniform sampler2D u_b;\n"
    "uniform sampler2D u_c;\nout vec4 frag;\n"
    "void main() { frag = (texture(u_a, v_uv) + texture(u_b, v_uv) + texture(u_c, v_uv)) * u_tint; }\n";

// Uses EXPECT because ASSERT can only return from a void function. A failed SPIR-V compile yields
// an empty module.
std::vector<uint32_t> front_end(const std::string& source, Stage stage, const VaryingLocations& varyings) {
    auto rewritten = rewrite_stage(source, stage, varyings);
    EXPECT_TRUE(rewritten) << rewritten.error();
    auto spirv = glsl_to_spirv(rewritten->text, stage, rewritten->line_map);
    EXPECT_TRUE(spirv) << spirv.error();
    return spirv.value_or(std::vector<uint32_t>{});
}

TEST(ShaderBackend, HlslBindsEachSamplerAtItsOwnRegister) {
    // The last argument is the sampler count: 3 for this shader, 1 for the default vertex shader,
    // whose one sampler is u_joint_tex.
    auto hlsl = write_source(front_end(kThreeSamplers, Stage::Fragment, {{"v_uv", 0}}), Stage::Fragment,
                             ShaderBackend::Dxbc, 3);
    ASSERT_TRUE(hlsl) << hlsl.error();
    // A texture and its sampler must share a number (t1 with s1), though the rewrite gives the two
    // halves separate bindings. The spaces follow the descriptor sets: 2 for fragment textures, 3
    // for the fragment uniform block.
    for (const char* reg : {"register(t0, space2)", "register(t1, space2)", "register(t2, space2)",
                            "register(s0, space2)", "register(s1, space2)", "register(s2, space2)",
                            "register(b0, space3)"})
        EXPECT_NE(hlsl->text.find(reg), std::string::npos) << reg << "\n" << hlsl->text;
    EXPECT_EQ(hlsl->entry, "main");
}

TEST(ShaderBackend, HlslVertexInputsUseTheDeviceSemantic) {
    const auto varyings = varying_locations(builtin_shaders::default_vertex());
    auto hlsl = write_source(front_end(builtin_shaders::default_vertex(), Stage::Vertex, varyings), Stage::Vertex,
                             ShaderBackend::Dxbc, 1);
    ASSERT_TRUE(hlsl) << hlsl.error();
    for (const char* semantic : {": LOC0", ": LOC5", ": LOC7", "register(b0, space1)", "register(t0, space0)"})
        EXPECT_NE(hlsl->text.find(semantic), std::string::npos) << semantic;
}

TEST(ShaderBackend, MslSlots) {
    auto msl = write_source(front_end(kThreeSamplers, Stage::Fragment, {{"v_uv", 0}}), Stage::Fragment,
                            ShaderBackend::Msl, 3);
    ASSERT_TRUE(msl) << msl.error();
    for (const char* slot : {"[[texture(0)]]", "[[texture(1)]]", "[[texture(2)]]", "[[sampler(0)]]",
                             "[[sampler(1)]]", "[[sampler(2)]]", "[[buffer(0)]]"})
        EXPECT_NE(msl->text.find(slot), std::string::npos) << slot;
    // Metal doesn't accept `main` as the name of an entry function, so a caller has to use the
    // name returned here.
    EXPECT_EQ(msl->entry, "main0");

    auto compiled = compile_program(builtin_shaders::default_vertex(), builtin_shaders::pbr_fragment(),
                                    ShaderBackend::Msl);
    ASSERT_TRUE(compiled) << compiled.error();
    const std::string text(compiled->fragment.code.begin(), compiled->fragment.code.end());
    EXPECT_NE(text.find("#include <metal_stdlib>"), std::string::npos);
}

TEST(ShaderBackend, DxbcNeedsTheSystemCompilerEveryTime) {
    // The second round checks that a failed load is reported the same way again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto compiled = compile_program(builtin_shaders::post_vertex(), builtin_shaders::bloom_fragment(),
                                        ShaderBackend::Dxbc);
        ASSERT_FALSE(compiled);
        EXPECT_TRUE(compiled.error().starts_with("vertex shader: loading d3dcompiler_47.dll: LoadLibraryExW failed"))
            << compiled.error();
    }
}

TEST(ShaderBackend, D3DFailureText) {
    // The line end is trimmed, a missing message leaves nothing after the colon, and a byte that
    // isn't valid UTF-8 becomes U+FFFD.
    EXPECT_EQ(d3d_failure_message("error X3000: syntax error\r\n"), "D3DCompile failed: error X3000: syntax error");
    EXPECT_EQ(d3d_failure_message(std::nullopt), "D3DCompile failed: ");
    EXPECT_EQ(d3d_failure_message(std::string_view("bad \xff byte")), "D3DCompile failed: bad \xEF\xBF\xBD byte");
}

TEST(ShaderBackend, ErrorWithoutAPositionNamesTheFirstLine) {
    // Without a main function the error belongs to no particular line, yet the message must still
    // start with one.
    auto compiled = translate_stage("#version 330 core\nout vec4 frag;\nvoid helper() {}\n", Stage::Fragment, {},
                                    ShaderBackend::Spirv);
    ASSERT_FALSE(compiled);
    EXPECT_TRUE(compiled.error().starts_with("line 1: ")) << compiled.error();
}

}  // namespace
}  // namespace render::shader
