// The app finds, loads and runs the mods of its data folder, starts the home experience, and
// keeps running when a mod misbehaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_folder.h"

using testing::HasSubstr;

TEST(ModRun, LoadsTheHomeExperienceAndStopsARunawayMod) {
    TempFolder data;
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { println!(\"home up\"); }\n");
    data.write("mods/hello/mod.rn",
               "pub fn init() { 0 }\n"
               "pub fn update(dt, n) { if n == 0 { println!(\"first frame\"); } }\n");
    data.write("mods/spinner/mod.rn", "pub fn update() { loop { } }\n");
    data.write("mods/broken.rn", "pub fn init() {\n  let = 1;\n}\n");

    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", "5"}},
                     data.path().string());
    const ChildResult r = app.wait(std::chrono::seconds(90));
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
