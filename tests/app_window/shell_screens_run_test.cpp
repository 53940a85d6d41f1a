// The shell's screens in real headless runs, compared with reference images: the error
// panel, the log box, a mod's 2D drawing, a mod's spawned actor, the main menu and the Mods page.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <thread>

#include "app_runs.h"

namespace {

// The app menu button in the window's top-right corner, in window coordinates of the 800 x 450
// window; the centred menu's "Log" item is at (400, 157) and its "Mods" item at (400, 293).
constexpr const char* kMenuButton = "768,32";

void write_broken_mod(const TempFolder& data) {
    data.write("mods/broken/mod.rn", "pub fn init() {\n  let = 1;\n}\n");
}

void write_shapes_mod(const TempFolder& data) {
    data.write("mods/shapes/mod.rn",
               "pub fn update() {\n"
               "    draw::rect((20, 20), 160, 60, \"#3366ff\");\n"
               "    draw::text((30, 100), \"Hello\\nworld\", \"white\");\n"
               "    draw::polygon([(220, 20), (320, 20), (270, 110)], (1.0, 0.5, 0.0));\n"
               "    draw::circle((400, 60), 40, \"green\");\n"
               "    draw::line((480, 20), (580, 110), 4.0, \"yellow\");\n"
               "    draw::rect((0.0, 0.0, 0.0), 40, 20, \"red\");\n"
               "    draw::text((0.0, 0.0, 0.0), \"world\\npoint\", \"white\");\n"
               "    draw::center_label((0.0, 1.0, 0.0), \"label\", \"white\", 0.3, 24.0);\n"
               "}\n");
}

// A red box built as a Mesh and spawned at the origin, turned so that three faces show.
void write_spawning_mod(const TempFolder& data) {
    data.write("mods/boxes/mod.rn",
               "pub fn init() {\n"
               "    let m = Mesh::new();\n"
               "    m.color(0.9, 0.2, 0.1);\n"
               "    for z in [-0.5, 0.5] { for y in [0.0, 1.0] { for x in [-0.5, 0.5] { m.vertex(x, y, z); } } }\n"
               "    m.quad(4, 5, 7, 6); m.quad(1, 0, 2, 3); m.quad(0, 4, 6, 2);\n"
               "    m.quad(5, 1, 3, 7); m.quad(6, 7, 3, 2); m.quad(0, 1, 5, 4);\n"
               "    let a = spawn(m);\n"
               "    a.yaw = 0.6;\n"
               "}\n");
}

}  // namespace

TEST(ShellScreens, ALocalModErrorShowsTheErrorPanel) {
    TempFolder data;
    write_home(data);
    write_broken_mod(data);
    expect_screen(data, "error-panel", {{"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(ShellScreens, TheLogBoxShowsTheErrorInRed) {
    TempFolder data;
    write_home(data);
    write_broken_mod(data);
    // The broken mod goes away once it has failed: its lines stay in the log while the error
    // panel, which would cover the box, has no problem left to show. Then the menu's "Log".
    auto remove_once_failed = [&] {
        for (int i = 0; i < 3000 && data.read("morvic.log").find("ERROR [mod broken]") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::filesystem::remove_all(data / "mods/broken");
    };
    expect_screen(data, "log-box", {{"MORVIC_TAPS", std::string(kMenuButton) + ";400,157"}, {"MORVIC_SCREENSHOT_AT", "130"}},
                  remove_once_failed);
}

// The log box is a tool: a mod's screen that covers the whole game view lies under it.
// A built-in mod opens the box as the menu would.
TEST(ShellScreens, TheLogBoxShowsOverAModsScreen) {
    TempFolder data;
    write_home(data);
    data.write("mods/cover/mod.rn", "pub fn init() {\n    let s = ui::screen(\"cover\");\n    s.load(\"cover.ui\");\n"
                                    "    s.style(\"cover.css\");\n    s.open = true;\n}\n");
    data.write("mods/cover/cover.ui", "<column id=\"all\"></column>\n");
    data.write("mods/@morvic/logs/mod.rn", "pub fn init() { app::show_log(true); }\n");
    data.write("mods/cover/cover.css", ":root { background: #4060a0; }\n");
    const std::filesystem::path shot = std::filesystem::current_path() / "log-over-screen.png";
    ChildProcess app({MORVIC_EXECUTABLE, (data / "mods").string()},
                     {{"MORVIC_SCREENSHOT", shot.string()}, {"MORVIC_WINDOW", "800x450"}, {"MORVIC_SCREENSHOT_AT", "60"}},
                     data.path().string());
    const ChildResult r = app.wait(std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Image> image = load_png(shot);
    ASSERT_TRUE(image);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = (std::size_t(y) * image->width + x) * 4;
        return std::array<int, 3>{image->rgba[at], image->rgba[at + 1], image->rgba[at + 2]};
    };
    // Far from the box the screen's own blue; in the box's corner that blue darkened by the
    // box's dark fill, three quarters opaque.
    const std::array<int, 3> blue{0x40, 0x60, 0xa0};
    EXPECT_EQ(pixel(700, 400), blue);
    const std::array<int, 3> corner = pixel(11, 11);
    for (int channel = 0; channel < 3; ++channel) EXPECT_LT(corner[channel], blue[channel] / 2) << channel;
}

TEST(ShellScreens, AModsShapesAtTheirPlaces) {
    TempFolder data;
    write_home(data);
    write_shapes_mod(data);
    expect_screen(data, "mod-shapes", {{"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(ShellScreens, ASpawnedActorShowsInTheGameView) {
    TempFolder data;
    write_home(data);
    write_spawning_mod(data);
    expect_screen(data, "spawned-actor", {{"MORVIC_SCREENSHOT_AT", "20"}});
}

TEST(ShellScreens, TheMainMenuAtHomeSignedOut) {
    TempFolder data;
    write_home(data);
    expect_screen(data, "main-menu", {{"MORVIC_TAPS", kMenuButton}, {"MORVIC_SCREENSHOT_AT", "70"}});
}

TEST(ShellScreens, TheModsPageWithItsExplanation) {
    TempFolder data;
    write_home(data);
    data.write("mods/hop/mod.rn", "pub fn init() {}\n");  // a row of the grid
    expect_screen(data, "mods-page", {{"MORVIC_TAPS", std::string(kMenuButton) + ";400,293"}, {"MORVIC_SCREENSHOT_AT", "130"}});
}
