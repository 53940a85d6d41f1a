// A mod screen in the running app, driven by the real X pointer and keyboard: the fixture
// experience opens its start screen, the pointer clicks its button, the mod answers, and F12
// writes a screenshot that is compared with a reference image.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "base/files.h"
#include "child_process.h"
#include "png_image.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Standard output of a shell command, or empty when it fails.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Waits (draining the app's output) until the log holds `text`; false after `limit`.
bool log_shows(ChildProcess& app, const TempFolder& data, const std::string& text, std::chrono::seconds limit) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (data.read("morvic.log").find(text) != std::string::npos) return true;
        app.wait_for_output("\x01", std::chrono::seconds(1), seen);
    }
    return false;
}

std::optional<fs::path> screenshot_in(const fs::path& saves) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(saves, ec))
        if (entry.path().filename().string().starts_with("screenshot-") && entry.path().extension() == ".png")
            return entry.path();
    return std::nullopt;
}

}  // namespace

TEST(ScreenClickRun, ThePointerClicksAModScreensButtonAndF12ShowsTheAnswer) {
    ASSERT_FALSE(run("command -v xdotool").empty()) << "xdotool is missing";
    TempFolder data;
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { }\n");
    const fs::path fixture = fs::path(MORVIC_TEST_FIXTURES) / "modtest" / "start_screen";
    for (const auto& entry : fs::directory_iterator(fixture)) {
        const auto bytes = base::read_file(entry.path());
        ASSERT_TRUE(bytes);
        data.write("mods/start_screen/" + entry.path().filename().string(), *bytes);
    }
    data.write("saves/current_experience.txt", "start_screen\n");

    ChildProcess app({MORVIC_EXECUTABLE}, {{"MORVIC_DATA_DIR", data.path().string()}, {"MORVIC_WINDOW", "800x450"}},
                     data.path().string());
    ASSERT_TRUE(log_shows(app, data, "start button at ", std::chrono::seconds(90))) << data.read("morvic.log");
    const std::string log = data.read("morvic.log");
    std::smatch box;
    ASSERT_TRUE(std::regex_search(log, box, std::regex(R"(start button at ([-0-9.]+) ([-0-9.]+) ([0-9.]+) ([0-9.]+))")));
    // The game view fills the window, whose points are its pixels here.
    const int x = int(std::stod(box[1]) + std::stod(box[3]) / 2);
    const int y = int(std::stod(box[2]) + std::stod(box[4]) / 2);
    const std::string window = run(fmt::format("xdotool search --sync --pid {} | head -n 1", app.pid()));
    ASSERT_FALSE(window.empty());
    const std::string id = window.substr(0, window.find('\n'));
    run(fmt::format("xdotool mousemove --window {} {} {}", id, x, y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run("xdotool click 1");
    ASSERT_TRUE(log_shows(app, data, "[start_screen] clicked", std::chrono::seconds(30))) << data.read("morvic.log");

    // A frame later the status line reads the new text; then the real F12 key.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run(fmt::format("xdotool windowfocus --sync {}", id));
    run("xdotool key F12");
    ASSERT_TRUE(log_shows(app, data, "screenshot saved to ", std::chrono::seconds(30))) << data.read("morvic.log");
    app.signal(SIGTERM);
    const ChildResult r = app.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(data.read("morvic.log"), testing::Not(testing::HasSubstr("ERROR")));

    const std::optional<fs::path> shot = screenshot_in(data / "saves");
    ASSERT_TRUE(shot);
    std::error_code ec;
    fs::copy_file(*shot, fs::current_path() / "start-screen.png", fs::copy_options::overwrite_existing, ec);
    const std::optional<Image> image = load_png(*shot);
    ASSERT_TRUE(image);
    const std::optional<Image> reference = load_png(MORVIC_TEST_FIXTURES "/app_window/start-screen.png");
    ASSERT_TRUE(reference) << "missing reference image";
    ASSERT_EQ(image->width, reference->width);
    ASSERT_EQ(image->height, reference->height);
    // Drawn by this run on lavapipe and looked at; the tolerance allows for rasteriser and
    // font-hinting differences between driver versions.
    const ImageDifference d = image_difference(*image, *reference);
    EXPECT_LT(d.mean, 1.5);
    EXPECT_LT(d.far_off, image->rgba.size() / 200);
}
