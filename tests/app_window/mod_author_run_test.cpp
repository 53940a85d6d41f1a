// A mod author's path through the running app: a rigged model spawned and held at a pose of
// its clip, lit at night with a lamp, seen through a turned camera, and a key that moves it
// and plays a tune and a sound file. The photograph after the press, the sound that reached
// SDL's disk driver and the log tell whether each step took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_runs.h"
#include "sound_files.h"
#include "world_scene.h"

using testing::HasSubstr;

namespace {

constexpr const char* kStage = R"(
pub fn init() {
    let floor = Mesh::new();
    floor.color(0.5, 0.5, 0.55);
    floor.vertex(-4.0, 0.0, -4.0);
    floor.vertex(4.0, 0.0, -4.0);
    floor.vertex(4.0, 0.0, 4.0);
    floor.vertex(-4.0, 0.0, 4.0);
    floor.quad(0, 3, 2, 1);
    spawn(floor);

    let hero = spawn("figure.glb");
    hero.tag = "hero";
    hero.x = -0.8;
    hero.play("lean");
    hero.speed = 0.0;

    light().night();
    light().point("lamp", (0.5, 1.5, 1.5), "#ffbb66", 6.0);
    let view = camera();
    view.yaw = 0.5;
    view.distance = 6.0;

    key("j").when_pressed = || {
        let hero = find("hero").unwrap();
        hero.x = 0.8;
        tone("C5 E5 G5").play();
        sound("step").play();
        println!("stepped to {}", hero.x);
    };
}
)";

}  // namespace

TEST(ModAuthorRun, ASpawnedLitModelAnswersAKeyWithMovementAndSound) {
    TempFolder data;
    write_home(data);
    data.write("mods/stage/mod.rn", kStage);
    // The head held 60 degrees over, away from the upright rest pose.
    const float s = 0.5f, c = 0.8660254f;
    write_column_rig(data / "mods/stage", {{"lean", {{2, {0, 0, s, c, 0, 0, s, c}}}}}, "figure.glb");
    write_wav(data / "mods/stage/step.wav", 1, 48000, sine_samples(1, 48000, 24000, 330));

    // J goes down at frame 30; the photograph is taken 40 frames later.
    const std::string audio = (data / "out.raw").string();
    expect_screen(data, "mod-author-path",
                  {{"MORVIC_KEYS", "j"},
                   {"MORVIC_SCREENSHOT_AT", "70"},
                   {"SDL_AUDIO_DRIVER", "disk"},
                   {"SDL_AUDIO_DISK_OUTPUT_FILE", audio}});

    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("[stage] loaded\n"));
    EXPECT_THAT(log, HasSubstr("[stage] stepped to 0.8\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("ERROR"))) << log;
    // Nothing sounds before the press, so whatever is loud came after it.
    EXPECT_GT(loudest_rms(data.read("out.raw")), 0.1);
}
