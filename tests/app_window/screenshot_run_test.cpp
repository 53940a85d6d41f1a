// The app photographs its own window unattended and quits: the harness of every screen test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "child_process.h"
#include "png_image.h"
#include "temp_folder.h"

namespace {

ChildResult run_app(const TempFolder& data, std::map<std::string, std::string> env) {
    env["MORVIC_DATA_DIR"] = data.path().string();
    ChildProcess app({MORVIC_EXECUTABLE}, env, data.path().string());
    return app.wait(std::chrono::seconds(60));
}

}  // namespace

TEST(ScreenshotRun, WritesTheThreeDViewIntoNewFoldersAndExits) {
    TempFolder data;
    // A home of its own that shows nothing, so the photograph is of the 3D view alone.
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\n---\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() {}\n");
    const std::filesystem::path shot = data / "shots/deep/out.png";
    const ChildResult r = run_app(data, {{"MORVIC_SCREENSHOT", shot.string()}, {"MORVIC_SCREENSHOT_AT", "10"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("screenshot saved to " + shot.string()), std::string::npos) << r.out;

    const std::optional<Image> image = load_png(shot);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 720);
    // Not blank: the sky runs from light at the top to darker ground, and every pixel is opaque.
    auto pixel = [&](int x, int y) { return &image->rgba[(size_t(y) * image->width + x) * 4]; };
    const uint8_t* top = pixel(640, 5);
    const uint8_t* bottom = pixel(640, 715);
    EXPECT_GT(int(top[2]), 100);
    EXPECT_GT(std::abs(int(top[2]) - int(bottom[2])) + std::abs(int(top[0]) - int(bottom[0])), 30);
    for (size_t i = 3; i < image->rgba.size(); i += 4) ASSERT_EQ(image->rgba[i], 255);
    // A screenshot run never touches the saved window placement.
    EXPECT_FALSE(std::filesystem::exists(data / "saves/window.txt"));
}

TEST(ScreenshotRun, WindowSizeFollowsMorvicWindowAndFallsBackOnBadValues) {
    for (const auto& [value, width, height] : {std::tuple{"+800x+600", 800, 600}, std::tuple{"800X600", 1280, 720}}) {
        TempFolder data;
        const std::filesystem::path shot = data / "out.png";
        const ChildResult r = run_app(
            data, {{"MORVIC_SCREENSHOT", shot.string()}, {"MORVIC_SCREENSHOT_AT", "1"}, {"MORVIC_WINDOW", value}});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::optional<Image> image = load_png(shot);
        ASSERT_TRUE(image) << value;
        EXPECT_EQ(image->width, width) << value;
        EXPECT_EQ(image->height, height) << value;
    }
}

TEST(ScreenshotRun, AnOversizedWindowIsFatal) {
    TempFolder data;
    // Without a display the fatal message box cannot wait for a click.
    const ChildResult r = run_app(data, {{"MORVIC_SCREENSHOT", (data / "out.png").string()},
                                         {"MORVIC_WINDOW", "3000000000x600"},
                                         {"SDL_VIDEO_DRIVER", "offscreen"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(data.read("morvic.log").find("creating the window"), std::string::npos) << data.read("morvic.log");
}
