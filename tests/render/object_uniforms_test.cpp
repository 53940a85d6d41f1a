// An object's uniform list written into the block of a compiled mod shader the way each draw
// writes it, with no GPU: the block's bytes are read back at the reflected offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/world/objects.h"
#include "render/builtin_shaders.h"
#include "render/object_uniforms.h"
#include "render/shader.h"

namespace render {
namespace {

std::vector<rune::Value> floats(int count) {
    std::vector<rune::Value> values;
    for (int i = 1; i <= count; ++i) values.push_back(rune::Value::f64(i));
    return values;
}

class ObjectUniforms : public testing::Test {
protected:
    void SetUp() override {
        const char* fragment =
            "#version 330 core\n"
            "uniform vec4 u_arr[4];\n"
            "uniform float u_f;\n"
            "uniform vec3 u_v;\n"
            "uniform float u_time;\n"
            "out vec4 frag;\n"
            "void main() { frag = u_arr[0] + u_arr[1] + u_arr[2] + u_arr[3] + vec4(u_f + u_time) + vec4(u_v, 1.0); }\n";
        auto compiled = shader::compile_program(builtin_shaders::default_vertex(), fragment, ShaderBackend::Spirv);
        ASSERT_TRUE(compiled) << compiled.error();
        block = {compiled->fragment.uniforms, compiled->fragment.block_size};
    }
    // The floats of a uniform's storage: `count` floats from its offset, element by element.
    std::vector<float> read(const UniformBytes& bytes, const char* name, uint32_t components) const {
        const shader::UniformSlot& slot = block.layout.at(name);
        std::vector<float> out;
        for (uint32_t e = 0; e < slot.count; ++e)
            for (uint32_t c = 0; c < components; ++c) {
                float v;
                std::memcpy(&v, bytes.bytes().data() + slot.offset + e * slot.stride + c * 4, 4);
                out.push_back(v);
            }
        return out;
    }
    UniformBlock block;
};

TEST_F(ObjectUniforms, AnArrayFillsItsElementsAndStopsAtTheEnd) {
    engine::world::Instances set;
    set.uniforms.set_array("u_arr", floats(6));
    UniformBytes six(block);
    write_object_uniforms(six, set.uniforms);
    EXPECT_EQ(read(six, "u_arr", 4), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    set.uniforms.set_array("u_arr", floats(20));
    UniformBytes twenty(block);
    write_object_uniforms(twenty, set.uniforms);
    EXPECT_EQ(read(twenty, "u_arr", 4), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(read(twenty, "u_f", 1), std::vector<float>{0});  // nothing spilled past the array

    set.uniforms.set_array("u_arr", floats(1'000'001));
    EXPECT_EQ(set.uniforms.entries()[0].value.floats.size(), 1'000'004u);
    UniformBytes million(block);
    write_object_uniforms(million, set.uniforms);
    EXPECT_EQ(read(million, "u_arr", 4), read(twenty, "u_arr", 4));
    EXPECT_EQ(read(million, "u_f", 1), std::vector<float>{0});
}

TEST_F(ObjectUniforms, ScalarsVectorsAndTheDrawsOwnValues) {
    engine::world::Instances set;
    set.uniforms.set_floats("u_f", floats(4));
    set.uniforms.set_floats("u_v", floats(1));
    set.uniforms.set_floats("u_time", floats(2));
    set.uniforms.set_floats("u_not_declared", floats(4));
    UniformBytes bytes(block);
    bytes.set("u_time", 9.5f);  // the draw's own value comes first; the list's replaces it
    write_object_uniforms(bytes, set.uniforms);
    EXPECT_EQ(read(bytes, "u_f", 1), std::vector<float>{1});
    EXPECT_EQ(read(bytes, "u_v", 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(read(bytes, "u_time", 1), std::vector<float>{1});
}

}  // namespace
}  // namespace render
