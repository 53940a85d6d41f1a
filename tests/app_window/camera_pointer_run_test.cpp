// The camera and the pointer module in the running app: a top-down view photographed, real
// X input from xdotool turned into taps and pointer events, mouse look, and the display
// scale that a saved text size gives.
#include <gtest/gtest.h>

#include "child_process.h"
#include "live_app.h"
#include "png_image.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

// Looking straight down, the view is all ground: no sky along the top edge.
TEST(CameraRun, TopDownShowsTheModelFromAbove) {
    TempFolder data;
    // A red L on the ground: from above its two arms run along +X and -Z at right angles.
    write_mods(data, R"(
pub fn init() {
    let m = Mesh::new();
    m.color(0.9, 0.1, 0.1);
    m.normal(0.0, 1.0, 0.0);
    let a = m.vertex(-2.0, 0.05, 2.0);
    let b = m.vertex(3.0, 0.05, 2.0);
    let c = m.vertex(3.0, 0.05, 0.5);
    let d = m.vertex(-2.0, 0.05, 0.5);
    m.quad(a, b, c, d);
    let e = m.vertex(-2.0, 0.05, 0.5);
    let f = m.vertex(-0.5, 0.05, 0.5);
    let g = m.vertex(-0.5, 0.05, -4.0);
    let h = m.vertex(-2.0, 0.05, -4.0);
    m.quad(e, f, g, h);
    spawn(m);
    camera().top_down();
}
)");
    const std::filesystem::path shot = data / "top-down.png";
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_SCREENSHOT", shot.string()},
                      {"MORVIC_SCREENSHOT_AT", "5"},
                      {"MORVIC_WINDOW", "320x180"}},
                     data.path().string());
    const ChildResult r = app.wait(90s);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Image> image = load_png(shot);
    const std::optional<Image> reference = load_png(MORVIC_TEST_FIXTURES "/app_window/top-down.png");
    ASSERT_TRUE(image);
    std::filesystem::copy_file(shot, "top-down.png", std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(reference) << "missing reference image";
    ASSERT_EQ(image->width, reference->width);
    ASSERT_EQ(image->height, reference->height);
    // Drawn by this test on lavapipe and looked at (the last run's image is left in the working
    // folder); the tolerance allows for rasteriser differences between driver versions.
    const uint8_t* top_centre = &image->rgba[(size_t(5) * image->width + image->width / 2) * 4];
    EXPECT_LT(int(top_centre[2]), 100) << "sky at the top edge";
    const ImageDifference d = image_difference(*image, *reference);
    EXPECT_LT(d.mean, 1.5) << "mean channel difference";
    EXPECT_LT(d.far_off, image->rgba.size() / 200) << "channels more than 32 apart";
}

TEST(PointerRun, ClicksAndDragsBecomeTapsAndEvents) {
    TempFolder data;
    write_mods(data, R"(
pub fn init() { pointer::enable_drag(); println!("ready"); }
pub fn update() {
    for e in pointer::events() { println!("event {} {} {}", e.0, e.1, e.2); }
    for t in pointer::taps() { println!("tap {} {}", t.0, t.1); }
}
)");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    // Each step waits for the mod to see the one before it.
    app.at(400, 300);
    LiveApp::xdotool("mousedown 1");
    ASSERT_TRUE(app.wait_for("event down 400.0 300.0\n")) << app.seen();
    LiveApp::xdotool("mouseup 1");
    ASSERT_TRUE(app.wait_for("event up 400.0 300.0")) << app.seen();
    ASSERT_TRUE(app.wait_for("tap 400.0 300.0\n")) << app.seen();

    // Moved 10 points while pressed: a drag, not a tap.
    app.at(200, 300);
    LiveApp::xdotool("mousedown 1");
    ASSERT_TRUE(app.wait_for("event down 200.0 300.0\n")) << app.seen();
    app.at(210, 300);
    ASSERT_TRUE(app.wait_for("event move 210.0 300.0\n")) << app.seen();
    LiveApp::xdotool("mouseup 1");
    ASSERT_TRUE(app.wait_for("event up 210.0 300.0")) << app.seen();

    // Released outside the window: cancelled.
    app.at(300, 200);
    LiveApp::xdotool("mousedown 1");
    ASSERT_TRUE(app.wait_for("event down 300.0 200.0\n")) << app.seen();
    LiveApp::xdotool("mousemove 1 1");
    LiveApp::xdotool("mouseup 1");
    ASSERT_TRUE(app.wait_for("event cancel ")) << app.seen();
    app.settle();
    EXPECT_EQ(count(app.seen(), "tap "), 1u) << app.seen();
    EXPECT_EQ(count(app.seen(), "event up "), 2u) << app.seen();
}

TEST(PointerRun, LockCapturesAtTheNextClickAndUnlockReleases) {
    TempFolder data;
    write_mods(data, R"(
pub fn init() { pointer::lock(); println!("ready"); #{ yaw: 0.0 } }
pub fn update(dt, s) {
    if camera_yaw() != s.yaw { s.yaw = camera_yaw(); println!("turned"); }
    if pressed("u") { pointer::unlock(); println!("unlocked"); }
}
)");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[probe] ready")) << app.seen();
    ASSERT_TRUE(app.find_window());

    app.at(400, 300);
    app.at(450, 320);
    EXPECT_EQ(app.settle().find("turned"), std::string::npos) << "turned before the click";

    // A loaded machine may deliver the first motion before the capture is in place, so the
    // click and the motion are tried a few times.
    app.at(400, 300);
    bool turned = false;
    for (int attempt = 0; attempt < 8 && !turned; ++attempt) {
        LiveApp::xdotool("click 1");
        LiveApp::xdotool("mousemove_relative 40 0");
        turned = app.wait_for("turned", 3s);
    }
    ASSERT_TRUE(turned) << "the click did not capture the mouse\n" << app.seen();

    LiveApp::xdotool("key u");
    ASSERT_TRUE(app.wait_for("unlocked")) << app.seen();
    const size_t turns = count(app.settle(), "turned");
    LiveApp::xdotool("mousemove_relative 40 0");
    LiveApp::xdotool("mousemove_relative -- -60 10");
    EXPECT_EQ(count(app.settle(), "turned"), turns) << "still captured after unlock";
}

TEST(QueriesRun, ASavedTextSizeScalesTheView) {
    TempFolder data;
    data.write("saves/text_size.txt", "2.0\n");
    write_mods(data, R"(
pub fn init() { #{ frame: 0 } }
pub fn update(dt, s) {
    s.frame += 1;
    if s.frame <= 3 { println!("frame {} {:?} {:?}", s.frame, dpi_scale(), screen()); }
}
)");
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", "4"},
                      {"MORVIC_WINDOW", "1280x720"}},
                     data.path().string());
    const ChildResult r = app.wait(90s);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[probe] frame 2 2.0 (640.0, 360.0)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[probe] frame 3 2.0 (640.0, 360.0)\n"), std::string::npos) << r.out;
}
