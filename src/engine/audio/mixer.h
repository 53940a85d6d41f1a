#pragma once
// The sound output: one stereo float stream at 48 kHz on the default playback device, fed by
// `mix` on SDL's audio thread from the Mixer: the voices of playing Sounds and the music
// tracks. The main thread changes the Mixer only under its lock, for one short operation at a
// time; the audio thread holds the lock for a whole callback.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/audio/poison_mutex.h"

struct SDL_AudioStream;

namespace engine::audio {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr std::size_t kMaxVoices = 64;

// Interleaved stereo float samples at 48 kHz, shared by a Sound and its voices.
using Samples = std::shared_ptr<const std::vector<float>>;

class OggDecoder;

// An Ogg Vorbis file decoded a packet at a time and resampled by an SDL stream, which stays
// across a reopen so the end of a looping track joins its start.
struct StreamingSource {
    std::unique_ptr<OggDecoder> decoder;  // none once the file ended (not looping) or could not be reopened
    SDL_AudioStream* stream = nullptr;
    bool reopen_failed = false;

    StreamingSource(std::unique_ptr<OggDecoder> decoder, SDL_AudioStream* stream);
    StreamingSource(StreamingSource&& other) noexcept;
    StreamingSource& operator=(StreamingSource&& other) noexcept;
    ~StreamingSource();
};

// Opens `path` (Ogg Vorbis) for streaming into the Mixer's format.
base::Result<StreamingSource> open_streaming(const std::filesystem::path& path);

// One playing copy of a Sound: from its decoded samples, or, for a long file, streamed from
// `path` by a source of its own (its pitch is the stream's frequency ratio).
struct Voice {
    uint64_t sound_id = 0;
    uint64_t owner = 0;
    double position = 0;  // in frames of `samples`, fractional between frames
    double rate = 1;      // frames of `samples` per output frame
    float gain_left = 0, gain_right = 0;
    float target_left = 0, target_right = 0;
    Samples samples;
    bool looping = false;
    bool stopping = false;
    std::shared_ptr<StreamingSource> stream;
    std::filesystem::path path;
};

struct DecodedSource {
    Samples samples;
    std::size_t position = 0;  // the next frame
};

struct MusicStream {
    std::variant<StreamingSource, DecodedSource> source;
    std::filesystem::path path;
    uint64_t owner = 0;
    float gain = 0;
    float target_gain = 1;
};

struct Mixer {
    std::vector<Voice> voices;  // oldest first, never more than kMaxVoices
    std::vector<MusicStream> music;
    std::vector<float> scratch;  // one music stream's frames; kept for its capacity
    float music_volume = 1.0f;
};

using MixerLock = PoisonMutex<Mixer>;
using SharedMixer = std::shared_ptr<MixerLock>;

SharedMixer make_mixer();

// Adds every voice and music track to `out` (interleaved stereo, zeroed by the caller),
// advancing and removing them as they end; the caller holds the lock.
void mix_frames(Mixer& mixer, std::span<float> out);

// Moves every voice and music track on by `seconds` as an open device would, dropping the sound:
// for a World that no device plays, such as a test's, so that its sounds end as the app's do.
// Stops early once only looping voices are left, which no more time can end, and moves at most
// kMaxSilentSeconds at a time.
inline constexpr double kMaxSilentSeconds = 600;
void play_silently(MixerLock& lock, double seconds);

// SDL's stream callback: `user` is the MixerLock. Writes additional / 8 whole frames.
void mix(void* user, SDL_AudioStream* stream, int additional, int total);

// The open device, or none when no device could be opened (the game then runs silent).
// `callback_mixer` is the reference SDL holds as the callback's user data.
struct AudioOutput {
    SharedMixer mixer = make_mixer();
    SDL_AudioStream* stream = nullptr;
    SharedMixer callback_mixer = mixer;
};

// Logs "no audio: {}" when no device opens.
AudioOutput open_device();
void close_device(AudioOutput& output);

}  // namespace engine::audio
