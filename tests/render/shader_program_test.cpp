/*
 * Compiles vertex and fragment sources as pairs for the SPIR-V backend and checks the code, the
 * reflected uniforms and samplers, and the error texts. The vertex stage goes first: its outputs
 * give the locations that fragment inputs are matched to by name, and its failure ends the
 * compile. Snippets that define only displace() or surface() are first spliced into the default
 * shaders. Two helpers of that path, assemble_surface_shader and varying_locations, are also
 * tested alone.
 */
#include <gtest/gtest.h>

#include "render/builtin_shaders.h"
#include "render/shader.h"
#include "spirv_tool.h"

namespace render::shader {
namespace {

using namespace builtin_shaders;

// The sources are references, so each string must live as long as the entry that names it.
struct Program {
    const char* name;
    const std::string& vertex;
    const std::string& fragment;
};

TEST(ShaderProgram, EveryBuiltInProgramCompilesToValidSpirv) {
    const Program programs[] = {
        {"pbr", default_vertex(), pbr_fragment()},
        {"shadow", default_vertex(), shadow_fragment()},
        {"sky", sky_vertex(), sky_fragment()},
        {"bloom", post_vertex(), bloom_fragment()},
        {"composite", post_vertex(), composite_fragment()},
    };
    for (const Program& p : programs) {
        // Puts the program's name into each failure below, since the loop shares one set of
        // checks.
        SCOPED_TRACE(p.name);
        auto compiled = compile_program(p.vertex, p.fragment, ShaderBackend::Spirv);
        ASSERT_TRUE(compiled) << compiled.error();
        for (const CompiledStage* stage : {&compiled->vertex, &compiled->fragment}) {
            EXPECT_EQ(stage->entry, "main");
            // SPIR-V is a stream of 32-bit words, while the code is held as bytes.
            EXPECT_EQ(stage->code.size() % 4, 0u);
            EXPECT_EQ(render_test::spirv_val(stage->code), "");
        }
    }
}

TEST(ShaderProgram, PbrContractReflectsSamplersAndUniforms) {
    auto compiled = compile_program(default_vertex(), pbr_fragment(), ShaderBackend::Spirv);
    ASSERT_TRUE(compiled) << compiled.error();
    // Comparing whole vectors pins the order of the names as well as their presence.
    EXPECT_EQ(compiled->vertex.samplers, std::vector<std::string>{"u_joint_tex"});
    EXPECT_EQ(compiled->fragment.samplers,
              (std::vector<std::string>{"u_texture", "u_normal_tex", "u_mr_tex", "u_ao_tex", "u_emissive_tex",
                                        "u_shadow_tex", "u_env_tex"}));
    const UniformMap& fs = compiled->fragment.uniforms;
    ASSERT_TRUE(fs.contains("u_point_pos"));
    // Eight vec4 elements: std140 places array elements 16 bytes apart.
    EXPECT_EQ(fs.at("u_point_pos").count, 8u);
    EXPECT_EQ(fs.at("u_point_pos").stride, 16u);
    EXPECT_EQ(fs.at("u_point_pos").components, 4u);
    // A bool uniform is stored as an int under its name with `_b_` in front, so a lookup of the
    // plain name in the map finds nothing.
    ASSERT_TRUE(fs.contains("_b_u_has_texture"));
    EXPECT_TRUE(fs.at("_b_u_has_texture").is_int);
    EXPECT_EQ(fs.at("u_light_vp").components, 16u);
    EXPECT_EQ(fs.at("u_light_vp").offset, 0u);
    // Offset 64 leaves room for exactly one mat4 ahead of it: 16 floats of 4 bytes.
    EXPECT_EQ(compiled->vertex.uniforms.at("u_model").offset, 64u);
    EXPECT_GT(compiled->fragment.block_size, 0u);
}

TEST(ShaderProgram, SnippetsSplicedIntoTheDefaultsCompile) {
    // This snippet has no #version line and the surface one does; both forms must splice. Their
    // own uniforms have to show up in the reflection like built-in ones.
    const std::string displace = "uniform float u_wave;\nvoid displace(inout Vertex v) {\n"
                                 "    v.world_pos.y += sin(v.world_pos.x + u_wave);\n}\n";
    const std::string surface = "#version 330 core\nuniform float u_glow;\nvoid surface(inout Surface s) {\n"
                                "    s.emissive += vec3(u_glow);\n    s.albedo *= s.vertex_color.rgb;\n}\n";
    auto compiled = compile_program(displace, surface, ShaderBackend::Spirv);
    ASSERT_TRUE(compiled) << compiled.error();
    EXPECT_TRUE(compiled->vertex.uniforms.contains("u_wave"));
    EXPECT_TRUE(compiled->fragment.uniforms.contains("u_glow"));
    EXPECT_EQ(render_test::spirv_val(compiled->vertex.code), "");
    EXPECT_EQ(render_test::spirv_val(compiled->fragment.code), "");
}

TEST(ShaderProgram, SurfaceSpliceShape) {
    const std::string spliced = assemble_surface_shader(
        "#version 330 core\nuniform float u_k;\nvoid surface(inout Surface s) { s.ao = u_k; }\n", Stage::Fragment);
    // The snippet's own lines come first and its #version line serves the whole shader. The search
    // from position 1 skips that line and must not meet a second one.
    EXPECT_TRUE(spliced.starts_with("#version 330 core\nuniform float u_k;\n"));
    EXPECT_EQ(spliced.find("#version 330 core", 1), std::string::npos);
    EXPECT_NE(spliced.find("struct Surface {"), std::string::npos);
    // surface() has to run before the view vector and what follows it, so that later code sees the
    // values it changed. If the call were absent, find would give npos, the largest value, and the
    // check would fail.
    EXPECT_LT(spliced.find("surface(_s);"), spliced.find("vec3 v = normalize(u_camera_pos - v_world);"));
    EXPECT_NE(spliced.find("// Emissive already computed and passed through surface()."), std::string::npos);
    EXPECT_EQ(spliced.find("// Emissive contribution."), std::string::npos);
}

// Each stage looks for its own function, displace() for vertex and surface() for fragment, so the
// last case, a surface() given as a vertex shader, is no snippet. Whatever isn't a snippet must
// come back unchanged, ready for the later steps to accept or refuse.
TEST(ShaderProgram, SourcesLeftUnspliced) {
    struct Case {
        const char* source;
        Stage stage;
    } cases[] = {
        // complete, though "void main" is only inside a comment
        {"// void main\nvoid displace(inout Vertex v) {}\n", Stage::Vertex},
        // "displace(" only in a uniform line
        {"uniform float displace(;\nfloat f() { return 1.0; }\n", Stage::Vertex},
        {"float helper() { return 1.0; }\n", Stage::Fragment},
        {"void surface(inout Surface s) {}\n", Stage::Vertex},
    };
    for (const Case& c : cases) EXPECT_EQ(assemble_surface_shader(c.source, c.stage), c.source) << c.source;
}

TEST(ShaderProgram, StageErrorsCarryTheirPrefix) {
    // This source isn't a snippet, so it reaches the rewrite as it stands and fails there for its
    // missing version line.
    auto fragment = compile_program(default_vertex(), "float helper() { return 1.0; }\n", ShaderBackend::Spirv);
    ASSERT_FALSE(fragment);
    EXPECT_EQ(fragment.error(), "fragment shader: line 1: the shader must start with #version 330 core");
    // The fragment source is never looked at after a vertex failure.
    auto vertex = compile_program("#version 330 core\nin vec3 p;\nvoid main() {}\n", "garbage", ShaderBackend::Spirv);
    ASSERT_FALSE(vertex);
    EXPECT_EQ(vertex.error(), "vertex shader: line 2: vertex input `p` needs a layout(location = N)");
}

TEST(ShaderProgram, VaryingLocationsFillTheGaps) {
    EXPECT_EQ(varying_locations(default_vertex()),
              (VaryingLocations{{"v_normal", 0}, {"v_uv", 1}, {"v_world", 2}, {"v_color", 3}}));
    // `a` holds location 1 explicitly. `b` takes the lowest free number, 0, and `c` must step over
    // 1 to reach 2.
    EXPECT_EQ(varying_locations("layout(location = 1) out vec3 a;\nout vec2 b;\nout vec4 c;\n"),
              (VaryingLocations{{"a", 1}, {"b", 0}, {"c", 2}}));
}

TEST(ShaderProgram, TypeErrorNamesTheAuthorsLine) {
    // Uniform lines gathered into the block and sampler lines split in two must not shift
    // the reported line.
    const std::string fragment =
        "#version 330 core\n"          // 1
        "in vec2 v_uv;\n"              // 2
        "uniform float u_a;\n"         // 3
        "uniform sampler2D u_tex;\n"   // 4
        "uniform vec4 u_b;\n"          // 5
        "out vec4 frag;\n"             // 6
        "void main() { frag = vec4(u_a) + texture(u_tex, v_uv) * u_b * undefined_thing; }\n";  // 7
    auto compiled = compile_program(default_vertex(), fragment, ShaderBackend::Spirv);
    ASSERT_FALSE(compiled);
    EXPECT_TRUE(compiled.error().starts_with("fragment shader: line 7: ")) << compiled.error();
    EXPECT_NE(compiled.error().find("undefined_thing"), std::string::npos);
    EXPECT_EQ(compiled.error().find('\n'), std::string::npos) << "one error, one line";
}

TEST(ShaderProgram, FragmentInputUnknownToTheVertexStage) {
    // The input is refused although main doesn't use it: its location is looked up by name among
    // the vertex outputs, and there is none to give.
    auto compiled = compile_program(default_vertex(), "#version 330 core\nin vec3 v_missing;\nvoid main() {}\n",
                                    ShaderBackend::Spirv);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error(), "fragment shader: line 2: fragment input `v_missing` isn't an output of the vertex shader");
}

}  // namespace
}  // namespace render::shader
