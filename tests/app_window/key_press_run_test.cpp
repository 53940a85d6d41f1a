// A key pressed by the automation variable reaches a mod's Button callback in the running app.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "child_process.h"
#include "temp_folder.h"

TEST(KeyPressRun, AScriptedKeyRunsTheModsWhenPressed) {
    TempFolder data;
    data.write("mods/@morvic/home/morvic.md", "---\ntitle: Home\nmods: *\n---\nWhere every run starts.\n");
    data.write("mods/@morvic/home/mod.rn", "pub fn init() { }\n");
    const auto fixture = base::read_file(std::filesystem::path(MORVIC_TEST_FIXTURES) / "key_press/mod.rn");
    ASSERT_TRUE(fixture);
    data.write("mods/keys/mod.rn", *fixture);

    // J goes down at frame 30 and up two frames later; the screenshot ends the run after it.
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_KEYS", "j"},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", "40"}},
                     data.path().string());
    const ChildResult r = app.wait(std::chrono::seconds(90));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, testing::HasSubstr("[keys] loaded\n"));
    EXPECT_THAT(log, testing::HasSubstr("[keys] j went down at true\n"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("ERROR")));
}
