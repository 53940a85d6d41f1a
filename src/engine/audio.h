#pragma once
// The sound output: the default playback device fed from the mixer on SDL's audio thread.
// The mixer's voices and music come with the sound engine; until then it mixes silence.
#include <SDL3/SDL_audio.h>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace engine::audio {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;

// Shared by the World (which starts and stops sounds) and the audio thread.
struct Voice {
    uint64_t sound = 0;  // the id of the Sound that started it
    std::size_t owner = 0;
    double rate = 1;
    float target_left = 0, target_right = 0;
    bool stopping = false;
};

struct MusicStream {
    std::size_t owner = 0;
    float target_gain = 0;
};

struct Mixer {
    std::mutex mutex;
    std::vector<Voice> voices;
    std::vector<MusicStream> music;
    float music_volume = 1.0f;

    // Fills interleaved stereo frames; the caller holds `mutex`.
    void mix(std::span<float> out);
};

// The open device, or none when no device could be opened (the game then runs silent).
struct AudioOutput {
    SDL_AudioStream* stream = nullptr;
    std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
};

// Logs "no audio: {}" when no device opens.
AudioOutput open_device();
void close_device(AudioOutput& output);

}  // namespace engine::audio
