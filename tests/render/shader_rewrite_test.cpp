/*
 * Checks the text pass that turns GLSL 330 into GLSL 450 before the SPIR-V compile. It looks only
 * at top-level lines: plain uniforms gather into one std140 block, each sampler2D splits into a
 * texture and a sampler, and inputs and outputs without a location get one. One source line may
 * become several or an empty one, so line_map keeps the source line of each output line for later
 * error messages. The first two tests cover the helpers that find and parse such lines, the rest
 * rewrite_stage itself.
 */
#include <gtest/gtest.h>

#include "render/shader_rewrite.h"

namespace render::shader {
namespace {

// Text after the last newline is dropped, so an output that lacks its final newline shows up as a
// missing line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    return out;
}

TEST(ShaderRewrite, TopLevelLinesSkipBodiesAndComments) {
    const auto lines = top_level_lines("a /* x\ny */ b // c\nvoid f() {\n  int k;\n}\nd/e\n");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "a ");
    EXPECT_EQ(lines[1].text, " b ");
    EXPECT_EQ(lines[2].text, "void f() {");
    // The closing brace's line starts inside the body, so it is not top-level.
    EXPECT_EQ(lines[3].number, 5u);
    EXPECT_EQ(lines[3].text, "d/e");
    // The final newline opens one more line, which is empty but still listed.
    EXPECT_EQ(lines[4].text, "");
}

TEST(ShaderRewrite, InterfaceDeclarations) {
    auto d = parse_interface_decl("  layout(location = 3, component=1) flat out vec4 v_x[2] ;  ");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->qualifiers, "flat");
    EXPECT_EQ(d->direction, "out");
    EXPECT_EQ(d->type, "vec4");
    EXPECT_EQ(d->name, "v_x");
    EXPECT_EQ(d->array_suffix, "[2]");
    EXPECT_EQ(d->location, 3u);
    // A plus sign is accepted. A number too large for 32 bits leaves the location unset, but the
    // declaration still parses. When location is given twice, the last one wins.
    EXPECT_EQ(parse_interface_decl("layout(location = +7) in vec3 a;")->location, 7u);
    EXPECT_EQ(parse_interface_decl("layout(location = 9999999999) in vec3 a;")->location, std::nullopt);
    EXPECT_EQ(parse_interface_decl("layout(location = 1, location = 4) in vec3 a;")->location, 4u);
    EXPECT_EQ(parse_interface_decl("smooth centroid in vec2 uv;")->qualifiers, "smooth centroid");
    // A declaration needs a direction, a type, exactly one name and the semicolon, with the
    // layout's parentheses in order. Anything else is left for other code to judge.
    for (const char* none : {"in vec3 a, b;", "out vec4;", "vec3 a;", "in vec3 a", "layout(location = 1)",
                             "layout) in vec3 a;(", "layout location = 1 in vec3 a;", "void f(in vec3 x);"})
        EXPECT_FALSE(parse_interface_decl(none)) << none;
}

TEST(ShaderRewrite, UniformsGatherIntoOneBlockAtTheLastPlainLine) {
    const std::string source =
        "#version 330 core\n"
        "precision mediump float;\n"
        "uniform float u_a, u_b;\n"
        "uniform sampler2D u_t;\n"
        "uniform bool u_on;\n"
        "uniform vec4 u_arr[8]; // trailing comment dropped\n"
        "out vec4 frag;\n"
        "layout(location = 0) out vec4 first;\n"
        "out vec4 second;\n"
        "void main() {\n"
        "  uniform_like();\n"
        "}\n";
    auto r = rewrite_stage(source, Stage::Fragment, {});
    ASSERT_TRUE(r) << r.error();
    const std::vector<std::string> expected = {
        "#version 450",
        "#define gl_InstanceID gl_InstanceIndex",
        "#define gl_VertexID gl_VertexIndex",
        "",
        "",
        "layout(set = 2, binding = 0) uniform texture2D u_t_tex_; layout(set = 2, binding = 1) uniform sampler "
        "u_t_smp_;",
        "#define u_t sampler2D(u_t_tex_, u_t_smp_)",
        "",
        "layout(std140, set = 3, binding = 0) uniform FragmentUniforms { float u_a; float u_b; int _b_u_on; vec4 "
        "u_arr[8]; };",
        "#define u_on (_b_u_on != 0)",
        "layout(location = 0) out vec4 frag;",
        "layout(location = 0) out vec4 first;",
        "layout(location = 1) out vec4 second;",
        "void main() {",
        "  uniform_like();",
        "}",
        "",
    };
    EXPECT_EQ(lines_of(r->text), expected);
    // One entry per output line, counted from 1. The three 1s are the version line and its two
    // defines, 4 repeats for the split sampler, and 6 for the block and the bool's macro. The last
    // entry, 13, is the empty line after the source's final newline.
    EXPECT_EQ(r->line_map, (std::vector<uint32_t>{1, 1, 1, 2, 3, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(r->samplers, std::vector<std::string>{"u_t"});
}

TEST(ShaderRewrite, VertexStageLocationsAndSamplerSet) {
    // Location 5 can only have come from this map; counting outputs from zero would give 0.
    const VaryingLocations varyings{{"v_a", 5}};
    auto r = rewrite_stage("#version 330 core\nuniform sampler2D u_j;\nnoperspective out vec2 v_a;\n", Stage::Vertex,
                           varyings);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->text.find("layout(set = 0, binding = 0) uniform texture2D u_j_tex_; layout(set = 0, binding = 1)"),
              std::string::npos);
    EXPECT_NE(r->text.find("layout(location = 5) noperspective out vec2 v_a;"), std::string::npos);
    // With no plain uniforms, no block is written at all.
    EXPECT_EQ(r->text.find("VertexUniforms"), std::string::npos);
}

TEST(ShaderRewrite, Errors) {
    struct Case {
        const char* source;
        Stage stage;
        const char* message;
    } cases[] = {
        {"#version 330 core\n\nin vec3 a;\n", Stage::Vertex, "line 3: vertex input `a` needs a layout(location = N)"},
        {"#version 330 core\nin vec3 v_q;\n", Stage::Fragment,
         "line 2: fragment input `v_q` isn't an output of the vertex shader"},
        {"#version 330 core\nuniform Block { float x; };\n", Stage::Fragment,
         "line 2: uniform blocks aren't supported; declare plain uniforms instead"},
        {"#version 330 core\nuniform  ;\n", Stage::Fragment, "line 2: bad uniform"},
        {"#version 330 core\nuniform float;\n", Stage::Fragment, "line 2: bad uniform"},
        {"#version 330 core\nuniform samplerCube u_c;\n", Stage::Fragment, "line 2: only sampler2D is supported"},
        {"/*\n#version 330 core\n*/\nvoid main() {}\n", Stage::Fragment,
         "line 1: the shader must start with #version 330 core"},
        // The first error in line order wins over the missing version.
        {"uniform sampler3D u;\n", Stage::Fragment, "line 1: only sampler2D is supported"},
    };
    for (const Case& c : cases) {
        // The varyings are empty, so a fragment input finds no match. A vertex input has no
        // earlier stage to take a location from and must state its own.
        auto r = rewrite_stage(c.source, c.stage, {});
        ASSERT_FALSE(r) << c.source;
        EXPECT_EQ(r.error(), c.message);
    }
}

TEST(ShaderRewrite, MultiLineBlockAndBodiesPassThrough) {
    // The one-line form of such a block is an error in the test above; spread over several lines
    // it comes out unchanged. `in_body;` begins with "in" but sits inside a body, so it isn't read
    // as an input.
    const std::string source = "#version 330 core\nuniform Block {\n  float x;\n};\nvoid main() {\n  in_body;\n}\n";
    auto r = rewrite_stage(source, Stage::Fragment, {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->text.find("uniform Block {\n  float x;\n};\n"), std::string::npos);
}

}  // namespace
}  // namespace render::shader
