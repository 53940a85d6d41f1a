/*
 * Writes float values by name into a byte buffer laid out like the reflected uniform block, then
 * reads the bytes back at fixed offsets. For each test the fixture compiles one fragment shader,
 * keeps its reflected slots and starts from a zeroed buffer of the block's size. The offsets in
 * the tests follow from the order of the uniforms in that shader, so moving or adding one there
 * shifts them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/builtin_shaders.h"
#include "render/shader.h"

namespace render::shader {
namespace {

class SetUniform : public testing::Test {
protected:
    void SetUp() override {
        const std::string fragment =
            "#version 330 core\n"
            "uniform float u_a;\n"
            "uniform vec3 u_v3;\n"
            "uniform vec4 u_arr[8];\n"
            "uniform mat4 u_m;\n"
            "uniform int u_i;\n"
            "uniform bool u_flag;\n"
            "uniform mat3 u_m3;\n"
            "out vec4 frag;\n"
            "void main() { frag = vec4(u_a) + vec4(u_v3, 1.0) + u_arr[1] + u_m[0] + vec4(float(u_i))"
            " + vec4(u_m3[0], 1.0) + (u_flag ? vec4(1.0) : vec4(0.0)); }\n";
        auto compiled = compile_program(builtin_shaders::default_vertex(), fragment, ShaderBackend::Spirv);
        // A failed ASSERT in SetUp keeps the test body from running, so tests can rely on `stage`
        // being filled.
        ASSERT_TRUE(compiled) << compiled.error();
        stage = compiled->fragment;
        buffer.assign(stage.block_size, 0);
    }
    float float_at(size_t offset) const {
        float v;
        // memcpy reads the float out of raw bytes without alignment or aliasing trouble. There is
        // no range check: offset + 4 must lie within the buffer.
        std::memcpy(&v, buffer.data() + offset, 4);
        return v;
    }
    int32_t int_at(size_t offset) const {
        int32_t v;
        std::memcpy(&v, buffer.data() + offset, 4);
        return v;
    }
    void set(std::string_view name, std::vector<float> values) { set_uniform(stage.uniforms, buffer, name, values); }

    CompiledStage stage;
    std::vector<uint8_t> buffer;
};

TEST_F(SetUniform, Std140LayoutOfTheBlock) {
    const auto& u = stage.uniforms;
    EXPECT_EQ(u.at("u_a").offset, 0u);
    // A vec3 aligns to 16 bytes, so u_a's 4 bytes are followed by padding. The array starts at 32
    // and takes 8 * 16 = 128 bytes, which puts the mat4 at 160 and the int at 160 + 64 = 224.
    EXPECT_EQ(u.at("u_v3").offset, 16u);
    EXPECT_EQ(u.at("u_v3").components, 3u);
    EXPECT_EQ(u.at("u_arr").offset, 32u);
    EXPECT_EQ(u.at("u_arr").count, 8u);
    EXPECT_EQ(u.at("u_arr").stride, 16u);
    EXPECT_EQ(u.at("u_m").offset, 160u);
    EXPECT_EQ(u.at("u_m").components, 16u);
    EXPECT_EQ(u.at("u_i").offset, 224u);
    EXPECT_TRUE(u.at("u_i").is_int);
    EXPECT_EQ(u.at("_b_u_flag").offset, 228u);
    // The mat3 has no slot, so setting it does nothing. The bool is listed only under its prefixed
    // name.
    EXPECT_FALSE(u.contains("u_m3"));
    EXPECT_FALSE(u.contains("u_flag"));
}

TEST_F(SetUniform, ChunksAndLimits) {
    std::vector<float> forty(40);
    for (size_t i = 0; i < forty.size(); ++i) forty[i] = float(i + 1);
    set("u_arr", forty);
    EXPECT_EQ(float_at(32), 1.0f);
    // Forty floats make ten vec4s, but the array holds eight. The last one kept is 32, in the
    // fourth component of element 7; byte 160 already belongs to u_m.
    EXPECT_EQ(float_at(32 + 7 * 16 + 12), 32.0f);
    EXPECT_EQ(float_at(160), 0.0f);  // the last 8 values went nowhere

    // Clears the earlier values; byte 56 held 7.
    buffer.assign(buffer.size(), 0);
    set("u_arr", {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(float_at(48), 5.0f);
    EXPECT_EQ(float_at(52), 6.0f);
    EXPECT_EQ(float_at(56), 0.0f);

    set("u_v3", {7, 8, 9, 10});
    // The third component sits at 16 + 8 = 24. The fourth value must be dropped, not written into
    // the bytes after the vec3.
    EXPECT_EQ(float_at(24), 9.0f);
    EXPECT_EQ(float_at(28), 0.0f);

    std::vector<float> matrix(16);
    for (size_t i = 0; i < 16; ++i) matrix[i] = float(i);
    set("u_m", matrix);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(float_at(160 + 4 * i), float(i));
}

TEST_F(SetUniform, IntegersSaturateAndBoolsFallBack) {
    // Fractions are cut toward zero, out-of-range values stop at the int32 limits and NaN gives 0.
    // A bare C++ cast would be undefined for the last two kinds.
    const std::pair<float, int32_t> cases[] = {
        {-3.7f, -3}, {3.0e10f, 2147483647}, {-3.0e10f, -2147483647 - 1}, {NAN, 0}, {0.5f, 0}};
    for (auto [in, out] : cases) {
        set("u_i", {in});
        EXPECT_EQ(int_at(224), out) << in;
    }
    set("u_flag", {1.0f});
    // The caller uses the shader's name, `u_flag`; the write still finds the `_b_u_flag` slot.
    EXPECT_EQ(int_at(228), 1);
}

TEST_F(SetUniform, UnknownNamesAndShortBuffersChangeNothing) {
    const std::vector<uint8_t> before = buffer;
    set("u_nothing", {1, 2, 3});
    set("u_m3", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(buffer, before);
    // u_m covers bytes 160 to 223, so this buffer ends two bytes into its first float.
    std::vector<uint8_t> small(162, 0);
    const std::vector<float> values(16, 1.0f);
    set_uniform(stage.uniforms, small, "u_m", values);  // must not write past the end
    EXPECT_EQ(small[161], 0);
}

}  // namespace
}  // namespace render::shader
