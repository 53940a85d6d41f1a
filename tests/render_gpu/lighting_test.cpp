// The test scene lit by scripts through the Light handle: each preset, and point lights of
// which only the first eight are drawn. References were rendered by this code on lavapipe and
// looked at (see expect_reference_image for the tolerance).
#include <string>
#include <vector>

#include "engine/world/script_access.h"
#include "scene_fixture.h"
#include "script_host.h"

using namespace render;

namespace {

class LightingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        make_test_scene(scene_, renderer(), device());
        // The fixture's own lighting gives way to the World's initial one.
        scene_.world.lighting = {};
        scene_.world.bloom_strength = engine::world::kInitialBloom;
        scene_.world.ssao_strength = engine::world::kInitialSsao;
    }
    // Runs `body` as a mod's script against the scene's World.
    void light(const std::string& body) {
        ScriptHost host("pub fn f() {\n" + body + "\n}\n");
        const auto done = host.call(scene_.world, "f");
        ASSERT_TRUE(done) << done.error();
    }
    std::vector<uint8_t> render() {
        return render_scene(renderer(), device(), scene_, {0, 0, scene_.width, scene_.height});
    }
    // Writes the frame beside the test for looking at, then compares it with the reference.
    void expect_reference(const std::vector<uint8_t>& pixels, const std::string& name) {
        write_png(name, scene_.width, scene_.height, pixels);
        expect_reference_image(pixels, scene_.width, scene_.height, name);
    }
    glm::vec3 pixel(const std::vector<uint8_t>& pixels, glm::vec3 point) const {
        const glm::ivec2 p = project(scene_, point);
        const size_t i = (size_t(p.y) * scene_.width + size_t(p.x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    TestScene scene_;
};

// Eight warm lamps along the back of the ground, then a green one at the front right.
const char* kNineLamps = R"(
    let l = light();
    l.night();
    for i in 0..8 {
        l.point(`lamp${i}`, (-2.8 + 0.8 * (i as f64), 0.4, -2.5), "#ffddaa", 3.0);
        l.point_radius(`lamp${i}`, 1.2);
    }
    l.point("ninth", (2.5, 0.4, 2.0), (0.2, 1.0, 0.2), 6.0);
    l.point_radius("ninth", 1.5);
)";

}  // namespace

TEST_F(LightingTest, EachPresetMatchesItsReference) {
    float previous_sky = -1;
    for (const std::string preset : {"day", "golden_hour", "studio", "night"}) {
        light("light()." + preset + "();");
        const auto pixels = render();
        expect_reference(pixels, "lights_" + preset + ".png");
        // The presets differ where it shows most: the sky colour at the top of the frame.
        const glm::vec3 sky{pixels[4 * (scene_.width / 2)], pixels[4 * (scene_.width / 2) + 1],
                            pixels[4 * (scene_.width / 2) + 2]};
        EXPECT_NE(luminance(sky), previous_sky) << preset;
        previous_sky = luminance(sky);
    }
}

TEST_F(LightingTest, OnlyTheFirstEightPointLightsAreDrawn) {
    light("light().night();");
    const auto unlit = render();
    light(kNineLamps);
    ASSERT_EQ(scene_.world.lighting.point_lights.size(), 9u);
    const auto nine = render();
    expect_reference(nine, "lights_nine_lamps.png");

    // The lamps light the back of the ground; the ninth's spot stays as dark as with no lamps.
    const glm::vec3 back{-2.0f, 0, -2.5f}, front{2.5f, 0, 2.0f};
    EXPECT_GT(luminance(pixel(nine, back)), luminance(pixel(unlit, back)) + 20);
    EXPECT_EQ(pixel(nine, front), pixel(unlit, front));

    // With one of the eight gone the ninth moves up and shows green.
    light("light().remove_point(\"lamp0\");");
    const glm::vec3 lit = pixel(render(), front);
    EXPECT_GT(lit.g, pixel(unlit, front).g + 20);
    EXPECT_GT(lit.g, lit.r + 10);
}
