// The whole mods of the mod author's guide, copied out of mods/README.md, in the running app. The
// first mod: its screen shows over the game, real arrow keys step the cube across the view, and
// the best score is saved. The lit shader's: the renderer builds the shader (no problem is
// logged, where a failed one would be drawn by the default), and the real Space key turns on the
// glow that only the mod's own shader draws.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_runs.h"
#include "guide_files.h"
#include "live_app.h"

namespace {

// How many pixels are within a few levels of `rgb`, and the mean x of those.
struct Patch {
    std::size_t pixels = 0;
    double mean_x = 0;
};
Patch patch_of(const Image& image, std::array<int, 3> rgb, int tolerance) {
    Patch found;
    double sum_x = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(image.rgba[i + c]) - rgb[c]) <= tolerance;
        if (!near) continue;
        ++found.pixels;
        sum_x += double((i / 4) % image.width);
    }
    if (found.pixels) found.mean_x = sum_x / double(found.pixels);
    return found;
}

// How many pixels are mostly green, as the lamp's glow makes its cube.
std::size_t green_pixels(const Image& image) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const int r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2];
        count += g > r + 60 && g > b + 60;
    }
    return count;
}

// Whether some file under `folder` holds `text`.
bool some_file_holds(const std::filesystem::path& folder, std::string_view text) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            if (const auto bytes = base::read_file(entry.path()); bytes && bytes->find(text) != std::string::npos)
                return true;
    return false;
}

// The score panel's background in hud.css, and the cube's lit orange side (its colour in mod.rn,
// shaded by the sky's light).
constexpr std::array<int, 3> kPanel{0x1e, 0x3a, 0x5f};
constexpr std::array<int, 3> kOrange{225, 150, 40};

// The guide's files of one mod in a fresh data folder beside a home that runs every mod, and
// the app started on that mods folder from the command line, as an author runs it.
class FirstModRun : public testing::Test {
protected:
    void start(const std::string& mod) {
        write_home(data);
        ASSERT_FALSE(write_guide_files(data, "mods", mod).empty());
        live.emplace(data, "800x450", std::map<std::string, std::string>{},
                     std::vector<std::string>{(data / "mods").string()});
        ASSERT_TRUE(live->wait_for("[" + mod + "] loaded")) << live->seen();
        ASSERT_TRUE(live->find_window());
        live->settle(std::chrono::milliseconds(2000));
    }
    TempFolder data;
    std::optional<LiveApp> live;
};

}  // namespace

TEST_F(FirstModRun, TheGuidesFirstModShowsItsScreenAndItsCubeStepsRightWithTheArrowKey) {
    ASSERT_NO_FATAL_FAILURE(start("cube"));
    LiveApp& app = *live;

    const std::optional<Image> before = load_png(photograph(app, "first-mod-before"));
    ASSERT_TRUE(before);
    EXPECT_GT(patch_of(*before, kPanel, 4).pixels, 2000u) << "the score screen isn't showing";
    const Patch cube_before = patch_of(*before, kOrange, 45);
    ASSERT_GT(cube_before.pixels, 500u) << "no cube in view";

    LiveApp::xdotool("key Right");
    LiveApp::xdotool("key Right");
    app.settle(std::chrono::milliseconds(1000));
    const std::optional<Image> after = load_png(photograph(app, "first-mod-after"));
    ASSERT_TRUE(after);
    const Patch cube_after = patch_of(*after, kOrange, 45);
    ASSERT_GT(cube_after.pixels, 500u) << "the cube left the view";
    EXPECT_GT(cube_after.mean_x, cube_before.mean_x + 40) << "the cube didn't step right";
    EXPECT_TRUE(some_file_holds(data / "saves", "best")) << "no best score saved";
    EXPECT_THAT(data.read("morvic.log"), testing::Not(testing::HasSubstr("ERROR"))) << data.read("morvic.log");
}

TEST_F(FirstModRun, TheGuidesLitShaderDrawsTheCubeAndTheSpaceKeyTurnsOnItsGlow) {
    ASSERT_NO_FATAL_FAILURE(start("lamp"));
    LiveApp& app = *live;
    const std::optional<Image> dark = load_png(photograph(app, "lamp-before"));
    ASSERT_TRUE(dark);
    EXPECT_LT(green_pixels(*dark), 100u) << "the glow is on before Space";

    LiveApp::xdotool("key space");
    app.settle(std::chrono::milliseconds(1000));
    const std::optional<Image> glowing = load_png(photograph(app, "lamp-glowing"));
    ASSERT_TRUE(glowing);
    EXPECT_GT(green_pixels(*glowing), 1500u) << "no glow: the mod's shader isn't drawing the cube";
    EXPECT_THAT(data.read("morvic.log"), testing::Not(testing::HasSubstr("ERROR"))) << data.read("morvic.log");
}
