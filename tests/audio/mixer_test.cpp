// The mix callback pulled directly, with no device: request sizes, voices, the voice limit,
// music fades, dead streams, the lock's hold while a track starts, and the poisoned lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "engine/audio/music.h"
#include "engine/audio/voices.h"
#include "engine/world/world.h"
#include "processor_wait.h"
#include "pull.h"
#include "sound_files.h"
#include "temp_folder.h"

using namespace engine::audio;

namespace {

// Gains start equal to their targets, so the mix has nothing to glide and the output is simply
// sample times gain. Tests that need a fade change the target or go through stop_voices.
Voice voice_of(Samples samples, float gain = 1, double rate = 1, bool looping = false, uint64_t id = 1) {
    Voice v;
    v.sound_id = id;
    v.rate = rate;
    v.gain_left = v.gain_right = v.target_left = v.target_right = gain;
    v.samples = std::move(samples);
    v.looping = looping;
    return v;
}

// Each value tells which frame it came from: frame 60 holds 0.060 on the left and -0.060 on the
// right. A skipped, repeated or swapped sample therefore shows up in a comparison.
Samples ramp(std::size_t frames) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) samples.push_back(float(i) / 1000), samples.push_back(-float(i) / 1000);
    return std::make_shared<const std::vector<float>>(std::move(samples));
}

// Needs a lock that is not poisoned, since lock() then gives nothing to dereference. The guard is
// gone by the time this returns, so use it only while no other thread touches the Mixer.
Mixer& state(MixerLock& lock) {
    // Tests hold no guard across pulls: the pointer stays valid as the Mixer does.
    return **lock.lock();
}

}  // namespace

TEST(Mix, WritesWholeFramesOnly) {
    MixerLock mixer;
    // A frame is two 4-byte floats, 8 bytes, so none of these requests has room for a whole one
    // and nothing may be written.
    for (int bytes : {-8, 0, 1, 7}) EXPECT_TRUE(pull_bytes(mixer, bytes).empty()) << bytes;
    EXPECT_EQ(pull_bytes(mixer, 8).size(), 2u);
    // 8197 bytes hold 1024 whole frames, or 2048 floats; the 5 bytes left over are dropped, not
    // rounded up to another frame.
    EXPECT_EQ(pull_bytes(mixer, 8 * 1024 + 5).size(), 2u * 1024);
    // With no voices and no music the callback still fills the request, with zeros.
    const auto silence = pull(mixer, 300);
    for (float s : silence) EXPECT_EQ(s, 0.0f);
}

TEST(Mix, LoudVoicesClampAtOne) {
    MixerLock mixer;
    // The two voices add up to 1.6 on the left and -1.6 on the right, past what the output may
    // hold.
    state(mixer).voices = {voice_of(constant_samples(100, 0.8f, -0.8f)), voice_of(constant_samples(100, 0.8f, -0.8f))};
    const auto out = pull(mixer, 50);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST(Mix, NanSamplesAreSilence) {
    MixerLock mixer;
    // Only the left channel is NaN. The right one must come through at 0.5, so one bad sample may
    // not silence the whole frame.
    state(mixer).voices = {voice_of(constant_samples(100, NAN, 0.5f))};
    const auto out = pull(mixer, 10);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.5f);
}

TEST(Mix, VoiceAtRateOnePlaysItsFramesUnchangedThenGoes) {
    MixerLock mixer;
    state(mixer).voices = {voice_of(ramp(100))};
    auto out = pull(mixer, 60);
    // The comparison is exact: at rate 1 the position falls on whole frames and no blending
    // between neighbours may alter a sample.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(out[2 * i], float(i) / 1000) << i;
    EXPECT_EQ(state(mixer).voices.size(), 1u);
    out = pull(mixer, 60);
    // The second pull goes on from frame 60. The 40 frames left are checked on the right channel,
    // and the other 20 of the request must be silence.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out[2 * i + 1], -float(60 + i) / 1000) << i;
    for (int i = 40; i < 60; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_TRUE(state(mixer).voices.empty());  // removed in the callback in which it reached the end
}

TEST(Mix, SlowAndBrokenRatesStillAdvance) {
    // Zero, negative, NaN and tiny rates all end up as a step of 0.01: 100 frames times 0.01 moves
    // the position to 1.0. A voice with no step at all would never reach its end and would hold
    // its slot for good.
    for (double rate : {0.0, -3.0, double(NAN), 0.001}) {
        MixerLock mixer;
        state(mixer).voices = {voice_of(ramp(10), 1, rate)};
        pull(mixer, 100);
        EXPECT_NEAR(state(mixer).voices.at(0).position, 1.0, 1e-9) << rate;
    }
}

TEST(Mix, LoopingVoiceWithAStepLongerThanItsSoundStaysInside) {
    // One step passes the 10-frame sound many times over. Subtracting the length until the
    // position fits would not work for the larger two, as 1e300 - 10 is still 1e300 and infinity
    // stays infinite.
    for (double rate : {1234.5, 1e300, double(INFINITY)}) {
        MixerLock mixer;
        state(mixer).voices = {voice_of(ramp(10), 1, rate, true)};
        for (int k = 0; k < 20; ++k) {
            const auto out = pull(mixer, 7);
            // The loudest frame of the ramp is 0.009, so a larger value was read from outside the
            // sound. A NaN fails here too, because comparisons with it are false.
            for (float s : out) ASSERT_LE(std::abs(s), 0.0095f) << rate;
            ASSERT_EQ(state(mixer).voices.size(), 1u);
        }
    }
}

// Comparisons with NaN are false, so a check that waits for the gain to reach its target would
// never pass. The voice also loops, so reaching the end of its samples cannot remove it either.
TEST(Mix, AStoppedVoiceWithNanGainsStillEnds) {
    MixerLock mixer;
    Voice voice = voice_of(constant_samples(100, 0.5f, 0.5f), NAN, 1, true);
    voice.stopping = true;
    voice.target_left = NAN;
    state(mixer).voices = {voice};
    const auto out = pull(mixer, 4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(state(mixer).voices.empty());
}

TEST(Mix, StopFadesWithin480FramesAndRemovesTheVoice) {
    MixerLock mixer;
    // The voice loops over a full second of sound, so only the stop can end it within this test.
    start_voice(mixer, voice_of(constant_samples(48000, 0.5f, 0.5f), 1, 1, true, 7));
    pull(mixer, 100);
    stop_voices(mixer, 7);
    // A stopping voice no longer counts as playing, even though it stays in the list and is heard
    // until its fade is over.
    EXPECT_FALSE(is_playing(mixer, 7));
    const auto out = pull(mixer, 480);
    // The first frame still sounds, so the stop is a ramp and not a cut, which would click. The
    // last of the 480 frames, 10 ms at 48000 Hz, is exactly zero, and the voice leaves in that
    // same callback.
    EXPECT_GT(out[0], 0.0f);
    EXPECT_EQ(out[2 * 479], 0.0f);
    EXPECT_TRUE(state(mixer).voices.empty());
}

TEST(Mix, TheVoiceLimitDropsTheOldestOneShotFirst) {
    MixerLock mixer;
    const Samples samples = constant_samples(10, 0.1f, 0.1f);
    // Ids 1 to 3 loop and 4 to 64 do not, which fills the 64 places exactly. Starting id 65 must
    // then push one out.
    for (uint64_t id = 1; id <= 64; ++id) start_voice(mixer, voice_of(samples, 1, 1, id <= 3, id));
    start_voice(mixer, voice_of(samples, 1, 1, false, 65));
    auto& voices = state(mixer).voices;
    ASSERT_EQ(voices.size(), 64u);
    EXPECT_EQ(voices[2].sound_id, 3u);
    EXPECT_EQ(voices[3].sound_id, 5u);  // the fourth, the oldest that does not loop, went
    EXPECT_EQ(voices.back().sound_id, 65u);

    MixerLock looping;
    // With nothing but loops to choose from, the oldest loop gives way, so id 1 goes and 2 is at
    // the front. The new voice is not the one refused.
    for (uint64_t id = 1; id <= 65; ++id) start_voice(looping, voice_of(samples, 1, 1, true, id));
    EXPECT_EQ(state(looping).voices.size(), 64u);
    EXPECT_EQ(state(looping).voices.front().sound_id, 2u);
}

TEST(Mix, EmptySamplesStartNoVoice) {
    MixerLock mixer;
    // One float is only half a stereo frame. Samples without a whole frame count as empty, though
    // the vector itself is not.
    start_voice(mixer, voice_of(std::make_shared<const std::vector<float>>(1, 0.5f)));
    EXPECT_TRUE(state(mixer).voices.empty());
}

namespace {
// Makes a track from memory, with no file behind it. Setting the gain and its target apart puts
// the track in the middle of a fade.
MusicStream decoded_track(Samples samples, float gain, float target) {
    return MusicStream{DecodedSource{std::move(samples), 0}, "track.wav", 0, gain, target};
}
}  // namespace

TEST(Music, VolumeZeroSilencesMusicButNotVoices) {
    MixerLock mixer;
    state(mixer).music.push_back(decoded_track(constant_samples(100, 0.5f, 0.5f), 1, 1));
    set_music_volume(mixer, 0.0);
    auto out = pull(mixer, 10);
    EXPECT_EQ(out[0], 0.0f);
    // The music is still in the list at 0.5, so exactly 0.25 here shows that the volume scales
    // music alone.
    state(mixer).voices = {voice_of(constant_samples(100, 0.25f, 0.25f))};
    out = pull(mixer, 10);
    EXPECT_EQ(out[0], 0.25f);
    // Levels are clamped to 0..1 when stored: 1.5 becomes 1 and -0.2 becomes 0.
    for (auto [level, stored] : {std::pair{1.5, 1.0f}, {-0.2, 0.0f}, {0.5, 0.5f}}) {
        set_music_volume(mixer, level);
        EXPECT_EQ(state(mixer).music_volume, stored);
    }
}

TEST(Music, CrossfadeTakes48000FramesThenTheOldTrackGoes) {
    MixerLock mixer;
    // Both tracks are 1000 frames long and have to loop many times to last through the fade.
    state(mixer).music.push_back(decoded_track(constant_samples(1000, 0.5f, 0.5f), 1, 0));
    state(mixer).music.push_back(decoded_track(constant_samples(1000, 0.25f, 0.25f), 0, 1));
    const auto first = pull(mixer, 24000);
    // Halfway both are at half gain.
    EXPECT_NEAR(first[2 * 23999], 0.5f * 0.5f + 0.25f * 0.5f, 1e-3);
    ASSERT_EQ(state(mixer).music.size(), 2u);
    const auto second = pull(mixer, 24000);
    EXPECT_NEAR(second[2 * 23999], 0.25f, 1e-6);
    // A track is dropped in the callback that brings its gain to a target of 0, here after 48000
    // frames in all.
    ASSERT_EQ(state(mixer).music.size(), 1u);
    // Exact on purpose: 48000 small steps add rounding error, so the gain has to settle on its
    // target and not merely near it.
    EXPECT_EQ(state(mixer).music[0].gain, 1.0f);
}

TEST(Music, StopThenPlayFadesBackFromItsGainWhereItWas) {
    TempFolder folder;
    const auto path = folder.path() / "theme.wav";
    write_wav(path, 2, 48000, sine_samples(2, 48000, 48000));
    MixerLock mixer;
    ASSERT_TRUE(play_music(mixer, path, 3));
    // A second play of the same path only hands the track over to the new owner, 4; its position
    // and gain carry on.
    ASSERT_TRUE(play_music(mixer, path, 4));  // already playing: no second copy
    ASSERT_EQ(state(mixer).music.size(), 1u);
    EXPECT_EQ(state(mixer).music[0].owner, 4u);
    pull(mixer, 30000);
    stop_music(mixer);
    pull(mixer, 10000);
    // This reference is read only before the next play_music, which may change the vector it
    // points into.
    const MusicStream& track = state(mixer).music.at(0);
    // The fade-in reached 30000/48000 when the stop came, and 10000 frames of fading out took it
    // down to 20000/48000.
    EXPECT_NEAR(track.gain, 20000.0f / 48000, 1e-3);
    ASSERT_TRUE(play_music(mixer, path, 3));
    pull(mixer, 1000);
    ASSERT_EQ(state(mixer).music.size(), 1u);
    EXPECT_NEAR(state(mixer).music[0].gain, 21000.0f / 48000, 1e-3);
    // The position runs on during the fade-out: 30000 + 10000 + 1000 = 41000. That is short of the
    // 48000-frame length, so no loop hides a restart.
    EXPECT_EQ(std::get<DecodedSource>(state(mixer).music[0].source).position, 41000u);
}

TEST(Music, AFailedPlayStillFadesTheCurrentTrack) {
    TempFolder folder;
    const auto good = folder.path() / "good.wav";
    write_wav(good, 1, 48000, sine_samples(1, 48000, 4800));
    folder.write("bad.wav", "not a wav at all");
    MixerLock mixer;
    ASSERT_TRUE(play_music(mixer, good, 0));
    const auto failed = play_music(mixer, folder.path() / "bad.wav", 0);
    ASSERT_FALSE(failed);
    // rfind with position 0 looks only at the start, so this checks the prefix and leaves the
    // decoder's own wording free.
    EXPECT_EQ(failed.error().rfind("music " + (folder.path() / "bad.wav").string() + ": ", 0), 0u) << failed.error();
    ASSERT_EQ(state(mixer).music.size(), 1u);
    // The file was found but could not be decoded, and by then the current track is already
    // fading. A name that matches no file leaves the music alone instead.
    EXPECT_EQ(state(mixer).music[0].target_gain, 0.0f);
}

TEST(Music, StreamedOggLoopsAndAVanishedFileIsDroppedOnceFadedOut) {
    TempFolder folder;
    const auto wav = folder.path() / "loop.wav", ogg = folder.path() / "loop.ogg";
    write_wav(wav, 2, 44100, sine_samples(2, 44100, 4410));
    if (!encode_ogg(wav, ogg)) GTEST_SKIP() << "oggenc is not installed";
    MixerLock mixer;
    ASSERT_TRUE(play_music(mixer, ogg, 0));
    // Skips the one-second fade-in, during which the first windows would be too quiet for the peak
    // check below.
    state(mixer).music[0].gain = 1;
    // Five times the track's length in device-sized requests: it loops without a gap.
    std::vector<float> out;
    for (int k = 0; k < 24; ++k) {
        const auto part = pull(mixer, 1000);
        out.insert(out.end(), part.begin(), part.end());
    }
    // Each 480-frame window holds more than four periods of the 440 Hz sine, so its peak is near
    // 0.49 wherever it starts. The track is 4800 frames long at the device rate, and a silent
    // stretch at any loop point would pull a window under 0.1.
    for (int start = 0; start < 24000; start += 480) {
        float peak = 0;
        for (int k = start; k < start + 480; ++k) peak = std::max(peak, std::abs(out[2 * k]));
        ASSERT_GT(peak, 0.1f) << start;
    }
    // Looping a stream reopens its file, so the loss is noticed only when the track next reaches
    // its end.
    std::filesystem::remove(ogg);
    pull(mixer, 24000);
    ASSERT_EQ(state(mixer).music.size(), 1u);  // still the current music, silent
    stop_music(mixer);
    // Ten frames are enough: a dead stream has nothing to fade and need not wait out the 48000
    // frames a live one takes.
    pull(mixer, 10);
    EXPECT_TRUE(state(mixer).music.empty());
}

TEST(Music, AStreamedTrackThatDiedPlaysAgainWhenPickedAgain) {
    TempFolder folder;
    const auto wav = folder.path() / "loop.wav", ogg = folder.path() / "loop.ogg";
    write_wav(wav, 2, 48000, sine_samples(2, 48000, 4800));
    if (!encode_ogg(wav, ogg)) GTEST_SKIP() << "oggenc is not installed";
    MixerLock mixer;
    ASSERT_TRUE(play_music(mixer, ogg, 0));
    std::filesystem::rename(ogg, folder.path() / "away.ogg");
    pull(mixer, 24000);  // past its end: the reopen fails and the stream dies
    ASSERT_TRUE(std::get<StreamingSource>(state(mixer).music.at(0).source).reopen_failed);
    std::filesystem::rename(folder.path() / "away.ogg", ogg);
    // The path matches a track in the list, but a dead stream does not count as already playing,
    // so the file is opened anew beside it.
    ASSERT_TRUE(play_music(mixer, ogg, 0));
    pull(mixer, 48000);  // the dead one fades out, the new one in
    ASSERT_EQ(state(mixer).music.size(), 1u);
    const auto out = pull(mixer, 4800);
    float peak = 0;
    for (float sample : out) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.1f);
}

// While music::play starts a 60 s WAV, the audio thread must not wait for the Mixer the whole
// time the file is read: a prober takes the lock over and over as the callback does and keeps
// its longest wait, less the time it spent queued for a processor meanwhile. That wait is set
// beside how long the start took, so a slow machine slows both alike; had the decode held the
// lock, the wait would be nearly all of the start. The smallest share of three runs is
// checked, as a busy machine can still pause a thread once for reasons of its own.
TEST(Music, StartingALongWavHoldsTheMixerOnlyBriefly) {
    TempFolder folder;
    const auto path = folder.path() / "long.wav";
    write_wav(path, 2, 48000, sine_samples(2, 48000, 48000 * 60));
    using Clock = std::chrono::steady_clock;
    double smallest_share = 1.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        MixerLock mixer;
        std::atomic<bool> done = false;
        // A plain value, not an atomic: only the prober writes it, and it is read after join(),
        // which orders the two threads.
        Clock::duration longest_wait{};
        int probes = 0;
        std::thread prober([&] {
            while (!done) {
                const auto queued = time_queued_for_a_processor();
                const Clock::time_point asked = Clock::now();
                { auto guard = mixer.lock(); }
                const Clock::duration waited = Clock::now() - asked - (time_queued_for_a_processor() - queued);
                longest_wait = std::max(longest_wait, waited);
                ++probes;
            }
        });
        const Clock::time_point started = Clock::now();
        const auto played = play_music(mixer, path, 0);
        const Clock::duration took = Clock::now() - started;
        // Has to come before join(), as the prober loops until it sees this.
        done = true;
        prober.join();
        // Checked only after the join: a failed ASSERT returns at once, and destroying a thread
        // that is still joinable ends the program.
        ASSERT_TRUE(played) << played.error();
        ASSERT_EQ(state(mixer).music.size(), 1u);
        // A prober that hardly ran would report a short wait without having tested anything.
        EXPECT_GT(probes, 10);
        smallest_share = std::min(smallest_share, std::chrono::duration<double>(longest_wait) /
                                                      std::chrono::duration<double>(took));
    }
    EXPECT_LT(smallest_share, 0.25);
}

TEST(PoisonedLock, EveryUserBehavesAsSilence) {
    auto shared = make_mixer();
    MixerLock& mixer = *shared;
    // This voice loops, so the silence further down cannot come from it having ended.
    start_voice(mixer, voice_of(constant_samples(48000, 0.5f, 0.5f), 1, 1, true, 1));
    // The exception unwinds through a held guard, and that is what poisons the lock. From then on
    // lock() returns an empty result to every caller.
    EXPECT_THROW(
        {
            auto guard = mixer.lock();
            (*guard)->music_volume = 0.5f;
            throw std::runtime_error("injected");
        },
        std::runtime_error);
    EXPECT_TRUE(mixer.poisoned());
    EXPECT_FALSE(mixer.lock());
    for (float s : pull(mixer, 64)) ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(is_playing(mixer, 1));
    // These four return nothing, so they have no way to report the poisoned lock; they must simply
    // do nothing and not throw.
    start_voice(mixer, voice_of(constant_samples(10, 0.5f, 0.5f)));
    stop_voices(mixer, 1);
    stop_music(mixer);
    set_music_volume(mixer, 0.1);
    TempFolder folder;
    write_wav(folder.path() / "a.wav", 1, 48000, sine_samples(1, 48000, 10));
    // The file is a valid WAV, so the error can only come from the lock. Unlike the calls above,
    // this one has a result to carry it.
    const auto played = play_music(mixer, folder.path() / "a.wav", 0);
    ASSERT_FALSE(played);
    EXPECT_EQ(played.error(), "poisoned lock: another task failed inside");

    engine::world::World world;
    // The World shares the poisoned Mixer, so its tick and mod removal must cope with it as well.
    world.mixer = shared;
    world.tick(0.016);
    world.remove_mod(0);
}

// A streamed voice gives out its file and ends, or starts it over when it loops.
TEST(Mix, AStreamedVoiceEndsOrLoops) {
    TempFolder folder;
    write_wav(folder / "short.wav", 1, 8000, sine_samples(1, 8000, 800));
    if (!encode_ogg(folder / "short.wav", folder / "short.ogg")) GTEST_SKIP() << "oggenc is not installed";
    MixerLock mixer;
    for (bool looping : {false, true}) {
        auto source = open_streaming(folder / "short.ogg");
        ASSERT_TRUE(source) << source.error();
        // There are no decoded samples; the stream set below supplies the sound. Each voice gets a
        // stream of its own, because reading moves the stream's position.
        Voice voice = voice_of(nullptr, 1, 1, looping, looping ? 2 : 1);
        voice.stream = std::make_shared<StreamingSource>(std::move(*source));
        voice.path = folder / "short.ogg";
        start_voice(mixer, std::move(voice));
    }
    ASSERT_EQ(state(mixer).voices.size(), 2u);
    // Half of the file's 4800 frames at the device rate. One voice alone peaks at about 0.49, so
    // passing 0.5 takes both, playing in step.
    const auto first = pull(mixer, 2400);
    EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.5f);  // both play
    // Another 48000 frames, ten times the file's length: the one-shot has ended long before, while
    // the loop has started over many times.
    for (int i = 0; i < 10; ++i) pull(mixer, 4800);
    ASSERT_EQ(state(mixer).voices.size(), 1u);
    EXPECT_TRUE(state(mixer).voices[0].looping);
    const auto later = pull(mixer, 4800);
    EXPECT_GT(*std::max_element(later.begin(), later.end()), 0.2f);
    EXPECT_EQ(open_streaming(folder / "short.wav").error(), "ogg vorbis: not an Ogg stream (no capture pattern)");
}

