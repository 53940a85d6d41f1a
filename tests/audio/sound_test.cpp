// Sounds as scripts see them, against a World of the test's making: the per-mod cache, what
// fails without being cached, music calls on the World's Mixer, the tick's re-aiming and a
// mod's removal.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/mixer.h"
#include "engine/world/objects.h"
#include "engine/world/sound_functions.h"
#include "pull.h"
#include "rune/memory.h"
#include "rune/native.h"
#include "script_host.h"
#include "sound_files.h"
#include "temp_folder.h"

using namespace engine::audio;
using engine::world::Sound;
using engine::world::World;

namespace {

// Tests call these by name. Those whose last expression has no semicolon hand it back, which is
// how the C++ side gets at a Sound. No file exists at first for "late", "nothing" or "long".
constexpr const char* kScript = R"(
pub fn notes() { tone("C4 E4") }
pub fn hit() { sound("hit") }
pub fn late() { sound("late") }
pub fn play_theme() { music::play("theme") }
pub fn play_nothing() { music::play("nothing") }
pub fn loud_music() { music::volume(1.5) }
pub fn play_hit() { let s = sound("hit"); s.play(); s }
pub fn pan_hit() { let s = sound("hit"); s.pan = -1.0; s.volume = 0.5; s.pitch = 2.0; }
pub fn play_long() { let s = sound("long"); s.play(); s.play(); s.duration() }
)";

// Members are destroyed in reverse order, so the script and the World go before the folder whose
// files they use. The folder is also ready before the constructor body writes into it.
class Sounds : public testing::Test {
protected:
    Sounds() {
        world.folders.mods = folder.path();
        world.folders.running_parent = folder.path();
        world.folders.running_mod = folder.path() / "game";
        std::filesystem::create_directories(world.folders.running_mod);
        write_wav(folder / "game/hit.wav", 1, 48000, sine_samples(1, 48000, 4800));
        write_wav(folder / "game/theme.wav", 2, 48000, sine_samples(2, 48000, 4800));
    }
    // A script error is recorded as a failure but does not stop the test; the caller then gets a
    // default Value.
    rune::Value call(const std::string& function) {
        auto result = script.call(world, function);
        EXPECT_TRUE(result) << function << ": " << result.error();
        return result ? *result : rune::Value();
    }
    std::string failure(const std::string& function) {
        auto result = script.call(world, function);
        return result ? "no error" : result.error();
    }
    // As the guard is dropped on return, this suits only tests in which no other thread uses the
    // Mixer.
    Mixer& mixer() { return **world.mixer->lock(); }

    TempFolder folder;
    World world;
    ScriptHost script{kScript};
};

// Only for a value known to hold a Sound: neither the conversion nor the read is checked.
uint64_t id_of(const rune::Value& value) { return (*rune::Shared<Sound>::from(value)->try_read())->id; }

}  // namespace

TEST_F(Sounds, OneSoundPerModAndKey) {
    world.current_mod = 1;
    const rune::Value first = call("notes");
    // The same heap address means the very same object came out of the cache, not an equal copy.
    EXPECT_EQ(first.heap(), call("notes").heap());
    const rune::Value file = call("hit");
    // Both mods read the same game folder, so a separate Sound for the same file can only come
    // from the mod's number in the key.
    world.current_mod = 2;
    const rune::Value other = call("notes");
    const rune::Value other_file = call("hit");
    EXPECT_NE(first.heap(), other.heap());
    EXPECT_NE(file.heap(), other_file.heap());
    EXPECT_EQ(id_of(first), 1u);
    EXPECT_EQ(id_of(file), 2u);
    EXPECT_EQ(id_of(other), 3u);
    // Ids are shared by all mods, and a cache hit uses none up. After four Sounds this stands at
    // 4: it holds the last id given out.
    EXPECT_EQ(world.next_id, 4u);
    EXPECT_EQ(world.sounds.size(), 4u);
    // The prefix keeps a tone's notes apart from a file of the same name.
    EXPECT_TRUE(world.sounds.contains({1, "tone:C4 E4"}));
    EXPECT_TRUE(world.sounds.contains({2, "file:hit"}));
}

TEST_F(Sounds, MissingFilesAreLookedForAgain) {
    EXPECT_NE(failure("late").find("no sound: no late.wav/.ogg in this mod"), std::string::npos);
    EXPECT_TRUE(world.sounds.empty());
    write_wav(folder / "game/late.wav", 1, 48000, sine_samples(1, 48000, 48));
    // The earlier failure left nothing in the cache, so the file is found now that it exists.
    call("late");
    EXPECT_EQ(world.sounds.size(), 1u);
    // Once cached, the file is not read again.
    std::filesystem::remove(folder / "game/late.wav");
    call("late");
}

TEST_F(Sounds, MusicThroughTheWorldsMixer) {
    world.current_mod = 5;
    call("play_theme");
    ASSERT_EQ(mixer().music.size(), 1u);
    EXPECT_EQ(mixer().music[0].owner, 5u);
    EXPECT_NE(failure("play_nothing").find("no music: no nothing.ogg/.wav in this mod"), std::string::npos);
    ASSERT_EQ(mixer().music.size(), 1u);
    // The name is looked up before the Mixer is touched, so a missing file does not start a fade.
    EXPECT_EQ(mixer().music[0].target_gain, 1.0f);  // the current music plays on
    call("loud_music");
    EXPECT_EQ(mixer().music_volume, 1.0f);

    // Removing a mod fades the music only if that mod owns it: 4 does not, 5 does.
    world.remove_mod(4);
    EXPECT_EQ(mixer().music[0].target_gain, 1.0f);
    world.remove_mod(5);
    EXPECT_EQ(mixer().music[0].target_gain, 0.0f);
}

TEST_F(Sounds, TheTickReaimsPlayingCopiesAndRemovalFadesThem) {
    world.current_mod = 3;
    call("play_hit");
    ASSERT_EQ(mixer().voices.size(), 1u);
    EXPECT_EQ(mixer().voices[0].target_left, 1.0f);
    // The cache returns the Sound that is already playing, so its new settings concern that voice,
    // but they reach it only at the next tick.
    call("pan_hit");
    world.tick(0.016);
    const Voice& voice = mixer().voices.at(0);
    // Pan -1 puts everything on the left: volume 0.5 gives 0.5 there and 0 on the right.
    EXPECT_FLOAT_EQ(voice.target_left, 0.5f);
    EXPECT_FLOAT_EQ(voice.target_right, 0.0f);
    EXPECT_EQ(voice.rate, 2.0);
    EXPECT_EQ(voice.gain_left, 1.0f);  // the mix glides the gains, not the tick

    world.remove_mod(3);
    EXPECT_TRUE(world.sounds.empty());
    // The voice is still listed because no mix has run to fade it out; removal only marks it and
    // aims its gains at zero.
    EXPECT_TRUE(mixer().voices.at(0).stopping);
    EXPECT_EQ(mixer().voices.at(0).target_left, 0.0f);
    // A later call builds a new Sound with a new id.
    EXPECT_EQ(id_of(call("hit")), 2u);
}

TEST(PlainDecimal, ShortestTextWithoutExponent) {
    // 1e21 and 1.5e-7 would usually be printed with an exponent. 0.1 must come out as the shortest
    // text that reads back the same, not with all its binary digits.
    for (auto [value, text] : {std::pair{440.0, "440"}, {0.5, "0.5"}, {-2.25, "-2.25"}, {1e21, "1000000000000000000000"},
                               {1.5e-7, "0.00000015"}, {0.1, "0.1"}, {261.63, "261.63"}, {0.0, "0"}})
        EXPECT_EQ(engine::world::plain_decimal(value), text);
}

// A long Ogg is not decoded whole (which would pass this budget): each voice streams it.
TEST_F(Sounds, ALongOggStreamsForEachVoice) {
    const auto wav = folder / "long.wav";
    write_wav(wav, 1, 8000, sine_samples(1, 8000, 8000 * 25));
    if (!encode_ogg(wav, folder / "game/long.ogg")) GTEST_SKIP() << "oggenc is not installed";
    // Decoded whole, 25 s of stereo floats at 48000 Hz take 25 * 48000 * 8 = 9.6 million bytes,
    // well over this budget. The scope opens after the files are made, so only the script's call
    // counts against it.
    rune::memory::Scope budget(4'000'000);
    const rune::Value seconds = call("play_long");
    ASSERT_EQ(seconds.tag(), rune::Tag::F64);
    EXPECT_NEAR(seconds.as_f64(), 25, 0.01);
    ASSERT_EQ(mixer().voices.size(), 2u);
    EXPECT_TRUE(mixer().voices[0].stream && mixer().voices[1].stream);
    // Two voices on one stream would each take part of its samples, so every play needs its own.
    EXPECT_NE(mixer().voices[0].stream, mixer().voices[1].stream);
    const std::vector<float> out = pull(*world.mixer, 4800);
    EXPECT_GT(*std::ranges::max_element(out), 0.3f);
}

