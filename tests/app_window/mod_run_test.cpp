// The app finds, loads and runs the mods of its data folder, starts the home experience, and
// keeps running when a mod misbehaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "gltf_builder.h"
#include "temp_folder.h"

using testing::HasSubstr;

namespace {

// A data folder whose home experience runs all of its mods, one of which prints every frame.
void write_home_and_steady(const TempFolder& data) {
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { 0 }\n");
    data.write("mods/steady/mod.rn", "pub fn init() { 0 }\npub fn update() { println!(\"frame\"); }\n");
}

// The app on `data` until its screenshot at `frame`, under an 8 GiB address-space cap.
ChildResult run_app(const TempFolder& data, const char* frame, std::chrono::seconds limit) {
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", frame}},
                     data.path().string(), {rlim_t{8} << 30, 0});
    return app.wait(limit);
}

}  // namespace

TEST(ModRun, LoadsTheHomeExperienceAndStopsARunawayMod) {
    TempFolder data;
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { println!(\"home up\"); }\n");
    data.write("mods/hello/mod.rn",
               "pub fn init() { 0 }\n"
               "pub fn update(dt, n) { if n == 0 { println!(\"first frame\"); } }\n");
    data.write("mods/spinner/mod.rn", "pub fn update() { loop { } }\n");
    data.write("mods/broken.rn", "pub fn init() {\n  let = 1;\n}\n");

    const ChildResult r = run_app(data, "5", std::chrono::seconds(90));
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string log = data.read("morvic.log");
    for (const char* line : {"[@morvic/home] found\n", "[hello] found\n", "[broken] found\n",
                             "experience: @morvic/home\n", "[@morvic/home] loaded\n", "[@morvic/home] home up\n",
                             "[hello] loaded\n", "[hello] first frame\n"})
        EXPECT_THAT(log, HasSubstr(line));
    EXPECT_THAT(log, HasSubstr("ERROR [mod spinner] error in update(): mod.rn:1: ran for over 5 s without finishing, so it "
                               "was stopped."));
    EXPECT_THAT(log, HasSubstr("ERROR [mod broken] Failed to build rune sources (see diagnostics for details)"));
    EXPECT_THAT(log, HasSubstr("broken.rn:2:"));
    EXPECT_EQ(data.read("saves/current_experience.txt"), "@morvic/home");
    // The home experience is never listed among the recent ones.
    EXPECT_FALSE(std::filesystem::exists(data / "saves/recent_experiences.txt"));
}

// Mods that run out of memory, compare values too deep or cyclic to follow, or link back into
// their own folder each fail their own call with one logged message; the app, under a memory
// cap, goes on running the well-behaved mod and ends normally.
TEST(ModRun, HostileModsFailAloneAndTheAppGoesOn) {
    TempFolder data;
    write_home_and_steady(data);
    data.write("mods/hog/mod.rn", "pub fn update() { let s = \"x\"; loop { s = s + s; } }\n");
    data.write("mods/deep/mod.rn",
               "fn nested() { let v = []; for i in 0..400000 { v = [v]; } v }\n"
               "pub fn update() { nested() == nested(); }\n");
    data.write("mods/cycle/mod.rn", "pub fn update() { let a = []; a.push(a); let v = [a, a]; v.sort(); }\n");
    // Two links back to its own folder: neither the change check nor the module loader may
    // walk round them for ever.
    data.write("mods/loops/mod.rn", "mod a;\nmod b;\npub fn init() {}\n");
    std::filesystem::create_directory_symlink(".", data / "mods/loops/a");
    std::filesystem::create_directory_symlink(".", data / "mods/loops/b");

    // Doubling a string up to the budget copies gigabytes: minutes on a loaded machine.
    const ChildResult r = run_app(data, "6", std::chrono::seconds(300));
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string log = data.read("morvic.log");
    // Its gigabyte of copying may outlast the 5 s of a loaded machine: either limit stops it
    // (`morvic test`, with no clock, checks the memory error itself).
    EXPECT_THAT(log, testing::AnyOf(HasSubstr("ERROR [mod hog] error in update(): mod.rn:1: Out of memory: script "
                                              "values exceeded the limit of `1073741824` bytes"),
                                    HasSubstr("ERROR [mod hog] error in update(): mod.rn:1: ran for over 5 s")));
    EXPECT_THAT(log, HasSubstr("ERROR [mod deep] error in update(): mod.rn:2: cannot compare values nested deeper "
                               "than 1000 levels"));
    EXPECT_THAT(log, HasSubstr("ERROR [mod cycle] error in update(): mod.rn:1: cannot compare a value that "
                               "contains itself"));
    EXPECT_THAT(log, HasSubstr("a/mod.rn is already part of this build: a folder links back into it"));
    for (const char* mod : {"hog", "deep", "cycle", "loops"}) {
        const std::string tag = "ERROR [mod " + std::string(mod) + "]";
        const size_t first = log.find(tag);
        EXPECT_NE(first, std::string::npos) << mod;
        EXPECT_EQ(log.find(tag, first + 1), std::string::npos) << "one message for " << mod;
    }
    // The well-behaved mod still runs after the others failed.
    EXPECT_NE(log.find("[steady] frame\n", log.rfind("ERROR [mod ")), std::string::npos);
}

// An update that loops around slow native work (copying a megabyte each time round) is
// stopped at its 5 s, not after the hours its instructions alone would take to use up a slice.
TEST(ModRun, TheTimeLimitHoldsAroundSlowNatives) {
    TempFolder data;
    write_home_and_steady(data);
    data.write("mods/slow/mod.rn",
               "pub fn update() {\n"
               "  let big = \"x\";\n"
               "  while big.len() < 1048576 { big = big + big; }\n"
               "  loop { let t = big + \"y\"; }\n"
               "}\n");
    const auto start = std::chrono::steady_clock::now();
    const ChildResult r = run_app(data, "4", std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("ERROR [mod slow] error in update(): mod.rn:4: ran for over 5 s without finishing"));
    EXPECT_NE(log.find("[steady] frame\n", log.rfind("ERROR [mod slow]")), std::string::npos);
}

// A GPU object that the device refuses to make for a mod (here the joint texture of an animated
// set one row taller than any texture may be) fails that mod once with the object and the
// reason; the mod is unloaded, and the app goes on drawing and running the others. The
// instances are tiny, as the software driver would take minutes over 16,385 full-size ones.
TEST(ModRun, AModWhoseGpuObjectTheDeviceRefusesIsUnloadedAndTheAppGoesOn) {
    TempFolder data;
    write_home_and_steady(data);
    data.write("mods/herd/mod.rn",
               "pub fn init() {\n"
               "  let herd = instances(\"rig.glb\");\n"
               "  for i in 0..16385 { herd.add((0.0, 0.0, 0.0), 0.0, 0.001); }\n"
               "  herd.play_all(\"sway\");\n"
               "}\n"
               "pub fn update() { println!(\"grazing\"); }\n");
    render_test::write_rig(data / "mods/herd", "rig.glb", {{"sway", 1.0f}});
    const ChildResult r = run_app(data, "8", std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = data.read("morvic.log");
    const std::string failure = "ERROR [mod herd] instance joint texture: creating a texture: 8x16385 pixels is more "
                                "than the GPU allows";
    const size_t failed = log.find(failure);
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR [mod herd]", failed + 1), std::string::npos) << "one message";
    EXPECT_THAT(log.substr(0, failed), HasSubstr("[herd] grazing\n"));
    // Its update runs no more once the failure is taken up; the other mod's goes on.
    const size_t unloaded = log.find("[steady] frame\n", log.find("[steady] frame\n", failed) + 1);
    ASSERT_NE(unloaded, std::string::npos);
    EXPECT_EQ(log.find("[herd] grazing\n", unloaded), std::string::npos);
    EXPECT_NE(log.find("[steady] frame\n", unloaded + 1), std::string::npos);
}
