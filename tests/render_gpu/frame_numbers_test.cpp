// The numbers of the frame passes that need no GPU: bloom sizes and the sun's shadow view.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "render/scene_renderer.h"

using namespace render;

// Halving rounds down, so 5 gives 2 and 3 gives 1. A side of 1 would round to 0 and is held at 1.
TEST(BloomSize, IsHalfTheViewAndNeverZero) {
    EXPECT_EQ(bloom_size(1), 1u);
    EXPECT_EQ(bloom_size(5), 2u);
    EXPECT_EQ(bloom_size(3), 1u);
    EXPECT_EQ(bloom_size(1280), 640u);
}

// A distance of 10 gives 16. At that ratio 2 and 30 would give 3.2 and 48, but they stop at the
// limits 4.5 and 32.
TEST(SunShadowView, ExtentFollowsTheCameraDistanceWithinLimits) {
    const glm::vec3 sun(0.3f, 1, 0.2f), look(1, 0, 2);
    EXPECT_FLOAT_EQ(sun_shadow_view(sun, look + glm::vec3(0, 0, 2), look).extent, 4.5f);
    EXPECT_FLOAT_EQ(sun_shadow_view(sun, look + glm::vec3(0, 0, 10), look).extent, 16.0f);
    EXPECT_FLOAT_EQ(sun_shadow_view(sun, look + glm::vec3(0, 0, 30), look).extent, 32.0f);
    // A NaN camera position must end up at the lower limit, not spread into the matrix.
    EXPECT_FLOAT_EQ(sun_shadow_view(sun, glm::vec3(NAN), look).extent, 4.5f);
}

TEST(SunShadowView, AZeroSunUsesTheDefaultDirection) {
    const glm::vec3 look(0), eye(0, 2, 5);
    const SunShadowView zero = sun_shadow_view(glm::vec3(0), eye, look);
    const SunShadowView fixed = sun_shadow_view(glm::vec3(0.4f, 1.0f, 0.6f), eye, look);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(zero.view_proj[c][r], fixed.view_proj[c][r], 1e-5f);
}

TEST(SunShadowView, ASunStraightDownNeverDegenerates) {
    const SunShadowView down = sun_shadow_view({0, 1, 0}, {0, 3, 4}, {0, 0, 0});
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) ASSERT_TRUE(std::isfinite(down.view_proj[c][r]));
    // The look-at point lies straight below the light, in the middle of the map.
    const glm::vec4 centre = down.view_proj * glm::vec4(0, 0, 0, 1);
    // Clip space is 2 wide, so the tolerance is one texel of a 2048 map.
    EXPECT_NEAR(centre.x, 0, 2.0f / 2048);
    EXPECT_NEAR(centre.y, 0, 2.0f / 2048);
    EXPECT_GT(centre.z, 0);
    EXPECT_LT(centre.z, 1);
}

// Keeping the origin on the texel grid stops shadow edges from shimmering as the camera moves.
TEST(SunShadowView, TheWorldOriginLandsOnWholeShadowTexels) {
    const float texel = 2.0f / 2048;
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 look(std::sin(i * 1.7f) * 13, std::cos(i * 0.3f), std::cos(i * 2.9f) * 7);
        const glm::vec3 eye = look + glm::vec3(3 + i * 0.37f, 2 + std::sin(float(i)), -4);
        const glm::vec4 origin = sun_shadow_view({0.4f, 1, 0.6f}, eye, look).view_proj * glm::vec4(0, 0, 0, 1);
        for (float v : {origin.x, origin.y}) {
            const float texels = v / texel;
            // Float error grows with the distance from the centre, so the tolerance does too:
            // 0.002 texels up to one texel out, 0.2 at a hundred.
            EXPECT_NEAR(texels, std::round(texels), 2e-3f * std::max(1.0f, std::abs(texels))) << i;
        }
    }
}
