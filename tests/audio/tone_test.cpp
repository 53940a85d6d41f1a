// Tone goldens: note syntax, lengths, the envelope, the noise generator and the messages.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/tone.h"

using namespace engine::audio;

namespace {

std::size_t frames_of(std::string_view notes, double beat = 0.15) {
    auto samples = synthesize_tone(notes, beat, WaveKind::Square);
    EXPECT_TRUE(samples) << notes << ": " << samples.error();
    return samples ? samples->size() / 2 : 0;
}

std::string error_of(std::string_view notes, double beat = 0.15) {
    auto samples = synthesize_tone(notes, beat, WaveKind::Square);
    return samples ? "ok" : samples.error();
}

// The frequency a one-beat note sounds at, from its square wave's sign changes.
double measured_hz(std::string_view notes) {
    auto samples = synthesize_tone(notes, 1.0, WaveKind::Square);
    EXPECT_TRUE(samples) << notes;
    int rises = 0;
    for (std::size_t i = 2; i < samples->size(); i += 2)
        if ((*samples)[i - 2] < 0 && (*samples)[i] > 0) ++rises;
    return rises + 0.5;  // one second of sound
}

}  // namespace

TEST(Tone, LengthsInFrames) {
    EXPECT_EQ(frames_of("C4 D4"), 14400u);
    EXPECT_EQ(frames_of("C4:2"), 14400u);
    EXPECT_EQ(frames_of("C4:0 C4:-3 C4:nan"), 0u);
    EXPECT_EQ(frames_of("  - \t .\u3000C4 "), 21600u);  // rests, and Unicode white space between tokens
    EXPECT_EQ(frames_of("C4:400"), 2'880'000u);
    EXPECT_EQ(error_of("C4:400.001"), "tone exceeds the 60 second maximum length");
    EXPECT_EQ(error_of("C4:inf"), "tone exceeds the 60 second maximum length");
    EXPECT_EQ(frames_of("C4 D4", 0.0), 0u);
}

TEST(Tone, Pitches) {
    for (auto [notes, hz] : {std::pair{"A4", 440.0}, {"A", 440.0}, {"a", 440.0}, {"440", 440.0}, {"C4", 261.63},
                             {"C5", 523.25}, {"A5", 880.0}, {"A+5", 880.0}, {"A3", 220.0}, {"261.6", 261.6}})
        EXPECT_NEAR(measured_hz(notes), hz, 1.0) << notes;
    auto same = [](std::string_view a, std::string_view b) {
        return *synthesize_tone(a, 0.15, WaveKind::Sine) == *synthesize_tone(b, 0.15, WaveKind::Sine);
    };
    EXPECT_TRUE(same("Bb3", "A#3"));
    EXPECT_TRUE(same("Cb4", "B3"));
    EXPECT_TRUE(same("bb", "A#4"));  // a lower-case b as the letter is B
    EXPECT_FALSE(same("C4", "D4"));
    // A negative frequency runs the phase backwards: a sounding tone all the same.
    auto backwards = synthesize_tone("-1:1e3", 0.001, WaveKind::Saw);
    ASSERT_TRUE(backwards);
    EXPECT_NE((*backwards)[2 * 500], 0.0f);
}

TEST(Tone, MessagesInTheirOrder) {
    const std::string note = " isn't a note (like C4, F#5, Bb3, 440 or - for a rest)";
    EXPECT_EQ(error_of("H4"), "\"H4\"" + note);
    EXPECT_EQ(error_of(":2"), "\"\"" + note);
    EXPECT_EQ(error_of("C4x"), "\"C4x\"" + note);
    EXPECT_EQ(error_of("C4:"), "bad length in \"C4:\"");
    EXPECT_EQ(error_of("C4:2:3"), "bad length in \"C4:2:3\"");
    EXPECT_EQ(error_of("C#b4"), "\"C#b4\"" + note);
    for (const char* token : {"C+-3", "C-+3", "C--3", "C++3", "C+", "C-"})  // one sign at most, then digits
        EXPECT_EQ(error_of(token), std::string("\"") + token + "\"" + note) << token;
    EXPECT_EQ(error_of("C99999999999"), "\"C99999999999\"" + note);  // past a 32-bit octave
    EXPECT_EQ(error_of("\xC3\xA9" "4"), "\"\xC3\xA9" "4\"" + note);
    // Frequencies that are not finite would fill the mix with NaN.
    for (const char* token : {"inf", "infinity", "-inf", "NaN", "nan", "1e999", "C2147483647"})
        EXPECT_EQ(error_of(token), std::string("\"") + token + "\"" + note) << token;
    // The beat first, then the first bad token, then the length.
    EXPECT_EQ(error_of("H4", -1), "tone beat must be a finite non-negative number");
    EXPECT_EQ(error_of("C4", NAN), "tone beat must be a finite non-negative number");
    EXPECT_EQ(error_of("C4", INFINITY), "tone beat must be a finite non-negative number");
    EXPECT_EQ(error_of("C4:999 H4 C4:"), "\"H4\"" + note);
    EXPECT_EQ(error_of("C4:999 C4: H4"), "bad length in \"C4:\"");
    EXPECT_EQ(frames_of("C4", -0.0), 0u);
}

TEST(Tone, Envelope) {
    // 100 frames: the attack ramp all the way, never full level.
    const auto short_note = *synthesize_tone("480", 1.0 / 480, WaveKind::Square);
    ASSERT_EQ(short_note.size(), 200u);
    for (int l = 0; l < 100; ++l) ASSERT_FLOAT_EQ(std::abs(short_note[2 * l]), 0.25f * float(l) / 192) << l;

    // 9000 frames: attack over 0..191, full level, release over the last 1440.
    const auto note = *synthesize_tone("1:1", 9000.0 / 48000, WaveKind::Square);
    ASSERT_EQ(note.size(), 18000u);
    EXPECT_FLOAT_EQ(note[2 * 191], 0.25f * 191 / 192);
    EXPECT_FLOAT_EQ(note[2 * 192], 0.25f);
    EXPECT_FLOAT_EQ(note[2 * 7559], 0.25f);
    EXPECT_FLOAT_EQ(note[2 * 7560], 0.25f * 1440 / 1440);
    EXPECT_FLOAT_EQ(note[2 * 7561], 0.25f * 1439 / 1440);
    EXPECT_FLOAT_EQ(note[2 * 8999], 0.25f * 1 / 1440);
    for (std::size_t i = 0; i < note.size(); i += 2) ASSERT_EQ(note[i], note[i + 1]);
}

TEST(Tone, WaveShapes) {
    // A quarter of a period after the attack, at the wave's full level.
    const auto at = [](WaveKind wave, int frame) { return (*synthesize_tone("1:1", 1.0, wave))[2 * frame]; };
    EXPECT_NEAR(at(WaveKind::Sine, 12000), 0.45f, 1e-4);
    EXPECT_NEAR(at(WaveKind::Triangle, 12000), -0.45f * 0.0f, 1e-4);  // 1 - 4|0.25 - 0.5| = 0
    EXPECT_NEAR(at(WaveKind::Triangle, 24000), 0.45f, 1e-4);
    EXPECT_NEAR(at(WaveKind::Saw, 36000), 0.25f * 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(at(WaveKind::Square, 30000), -0.25f);
}

TEST(Tone, NoiseGenerator) {
    const auto noise = *synthesize_tone("10", 1.0, WaveKind::Noise);
    EXPECT_EQ(noise[0], 0.0f);
    EXPECT_EQ(noise[2], 0.76904296875f * (1.0f / 192) * 0.3f);
    EXPECT_EQ(noise[4], 0.76904296875f * (2.0f / 192) * 0.3f);
}

TEST(Tone, SameInputSameSamples) {
    for (WaveKind wave : {WaveKind::Square, WaveKind::Triangle, WaveKind::Saw, WaveKind::Sine, WaveKind::Noise})
        EXPECT_EQ(*synthesize_tone("C5 E5 G5:2 - C6 440 .", 0.1, wave),
                  *synthesize_tone("C5 E5 G5:2 - C6 440 .", 0.1, wave));
}

TEST(Tone, WaveNames) {
    EXPECT_EQ(*wave_kind("Sine"), WaveKind::Sine);
    EXPECT_EQ(*wave_kind("NOISE"), WaveKind::Noise);
    EXPECT_EQ(wave_kind("organ").error(), "wave \"organ\" isn't one of square, triangle, saw, sine, noise");
}
