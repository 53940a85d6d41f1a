// The app's sound output end to end: SDL's disk driver stands in for a sound card, so a mod's
// tone reaches a file the test measures; a device that cannot open leaves the app silent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_runs.h"

using testing::HasSubstr;

namespace {

void write_chime_mods(const TempFolder& data) {
    write_home(data);
    data.write("mods/chime/mod.rn", "pub fn init() { tone(\"C5 E5 G5\").play(); }\n");
}

ChildResult run_app(const TempFolder& data, const std::string& audio_file) {
    ChildProcess app({MORVIC_EXECUTABLE},
                     {{"MORVIC_DATA_DIR", data.path().string()},
                      {"MORVIC_SCREENSHOT", (data / "out.png").string()},
                      {"MORVIC_SCREENSHOT_AT", "45"},
                      {"SDL_AUDIO_DRIVER", "disk"},
                      {"SDL_AUDIO_DISK_OUTPUT_FILE", audio_file}},
                     data.path().string());
    return app.wait(std::chrono::seconds(90));
}

}  // namespace

TEST(AudioRun, AModsToneReachesTheDevice) {
    TempFolder data;
    write_chime_mods(data);
    const ChildResult r = run_app(data, (data / "out.raw").string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(data.read("morvic.log"), testing::Not(HasSubstr("no audio")));
    // A square wave at a quarter of full scale, under its envelope.
    EXPECT_GT(loudest_rms(data.read("out.raw")), 0.1);
}

TEST(AudioRun, ADeviceThatCannotOpenLeavesTheAppSilent) {
    TempFolder data;
    write_chime_mods(data);
    const ChildResult r = run_app(data, (data / "no-such-folder/out.raw").string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("no audio: "));
    EXPECT_THAT(log, HasSubstr("[chime] loaded"));
}
