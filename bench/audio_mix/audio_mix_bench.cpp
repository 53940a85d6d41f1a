/*
 * Times the audio callback by calling mix directly, without a device, on a mixer filled with
 * looping voices and music. One benchmark repeats the callback on a single thread and reports the
 * average share of the period it takes. The other keeps calling it on a second thread while the
 * main thread runs play_music, and reports the longest single call. The two threads share the
 * mixer through its MixerLock, and the callback thread has to be joined before the longest time is
 * read.
 */
#include <SDL3/SDL_audio.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/audio/mixer.h"
#include "engine/audio/music.h"
#include "sound_files.h"
#include "temp_folder.h"

using namespace engine::audio;

namespace {

constexpr int kFrames = 1024;
constexpr double kPeriodSeconds = double(kFrames) / kSampleRate;  // 21.3 ms

// The samples are interleaved stereo, two floats a frame: a repeatable scatter from 0 to just
// under `level` (index 1 gives 0.919 of it). The result is a shared pointer, so many voices can
// play one buffer.
Samples one_second(float level) {
    std::vector<float> samples(2 * kSampleRate);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = level * float((i * 7919) % 1000) / 1000;
    return std::make_shared<const std::vector<float>>(std::move(samples));
}

void report_period(benchmark::State& state, double seconds_per_run) {
    state.counters["of_period"] = seconds_per_run / kPeriodSeconds;
}

}  // namespace

static void BM_MixCallback(benchmark::State& state) {
    TempFolder folder;
    write_wav(folder / "theme.wav", 2, 44100, sine_samples(2, 44100, 44100 * 5));
    const bool have_ogg = encode_ogg(folder / "theme.wav", folder / "theme.ogg");
    MixerLock mixer;
    {
        auto m = mixer.lock();
        const Samples samples = one_second(0.01f);
        for (int i = 0; i < 64; ++i) {
            Voice voice;
            voice.sound_id = uint64_t(i);
            // Rates run from 0.5 to 0.5 + 63 / 40 = 2.075, so the voices step through the shared
            // samples at different speeds.
            voice.rate = 0.5 + i / 40.0;
            voice.gain_left = voice.gain_right = 0.5f;
            voice.target_left = voice.target_right = 0.7f;
            voice.samples = samples;
            // At rate 1 the one second of samples lasts about 47 callbacks; without looping the
            // load would fall away during a long run.
            voice.looping = true;
            (*m)->voices.push_back(voice);
        }
        (*m)->music.push_back(MusicStream{DecodedSource{one_second(0.1f), 0}, "a.wav", 0, 0.5f, 1.0f});
    }
    // The block above has ended by now, so its lock is released before play_music is handed the
    // same mixer.
    if (have_ogg) (void)play_music(mixer, folder / "theme.ogg", 0);
    else state.SetLabel("no oggenc: two decoded tracks");
    if (!have_ogg) (**mixer.lock()).music.push_back(MusicStream{DecodedSource{one_second(0.1f), 0}, "b.wav", 0, 0, 1});
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSampleRate};
    SDL_AudioStream* out = SDL_CreateAudioStream(&spec, &spec);
    for (auto _ : state) {
        // The amounts are in bytes: 1,024 frames of two 4-byte floats make 8,192.
        mix(&mixer, out, kFrames * 8, kFrames * 8);
        // Drops the mixed sound, which would otherwise pile up in the stream from one iteration to
        // the next.
        SDL_ClearAudioStream(out);
    }
    SDL_DestroyAudioStream(out);
    // Seconds per callback over the period: iterations / time, inverted and scaled.
    state.counters["of_period"] = benchmark::Counter(
        kPeriodSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixCallback)->Unit(benchmark::kMicrosecond);

// The longest audio callback while music::play starts a 60 s WAV beside 32 playing voices: a
// callback thread pulls as SDL's does, a millisecond apart, and keeps its longest call, waits
// for the lock included.
static void BM_CallbackStallWhileMusicStarts(benchmark::State& state) {
    TempFolder folder;
    write_wav(folder / "long.wav", 2, 48000, sine_samples(2, 48000, 48000 * 60));
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, kSampleRate};
    const Samples samples = one_second(0.01f);
    // A plain double is enough: while the callback thread runs, only that thread touches it, and
    // the main thread reads it after the join.
    double longest = 0;
    for (auto _ : state) {
        // A new mixer for each iteration, so every start is measured with no music left from the
        // one before.
        MixerLock mixer;
        for (int i = 0; i < 32; ++i) {
            Voice voice;
            voice.sound_id = uint64_t(i);
            voice.rate = 0.5 + i / 40.0;
            voice.gain_left = voice.gain_right = voice.target_left = voice.target_right = 0.5f;
            voice.samples = samples;
            voice.looping = true;
            (**mixer.lock()).voices.push_back(voice);
        }
        std::atomic<bool> done = false;
        std::thread callbacks([&] {
            SDL_AudioStream* out = SDL_CreateAudioStream(&spec, &spec);
            while (!done) {
                const auto start = std::chrono::steady_clock::now();
                mix(&mixer, out, kFrames * 8, kFrames * 8);
                longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                SDL_ClearAudioStream(out);
                // Paced like a device's requests, leaving the processor to play_music between them.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            SDL_DestroyAudioStream(out);
        });
        // A failure is recorded without returning, because destroying a thread that hasn't been
        // joined would terminate the program.
        if (!play_music(mixer, folder / "long.wav", 0)) state.SkipWithError("play failed");
        // Has to come before the join, since the callback loop ends only when it sees this flag.
        done = true;
        callbacks.join();
    }
    state.counters["longest_stall_ms"] = longest * 1000;
    report_period(state, longest);
}
// The count is fixed because the result is a maximum, not an average: it is the worst callback
// over three starts, and more starts would tend to raise it.
BENCHMARK(BM_CallbackStallWhileMusicStarts)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
