#pragma once
// Pulls samples from a Mixer the way SDL's audio thread does, through `mix` and an SDL stream
// of the output format, with no device.
#include <SDL3/SDL_audio.h>

#include <vector>

#include "engine/audio/mixer.h"

// What `mix` wrote for a request of `bytes`, as floats (interleaved stereo).
inline std::vector<float> pull_bytes(engine::audio::MixerLock& mixer, int bytes) {
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, 2, 48000};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    engine::audio::mix(&mixer, stream, bytes, bytes);
    std::vector<float> out(static_cast<std::size_t>(SDL_GetAudioStreamAvailable(stream)) / 4);
    if (!out.empty()) SDL_GetAudioStreamData(stream, out.data(), static_cast<int>(out.size() * 4));
    SDL_DestroyAudioStream(stream);
    return out;
}

inline std::vector<float> pull(engine::audio::MixerLock& mixer, int frames) { return pull_bytes(mixer, frames * 8); }

inline engine::audio::Samples constant_samples(std::size_t frames, float left, float right) {
    std::vector<float> samples;
    for (std::size_t i = 0; i < frames; ++i) samples.push_back(left), samples.push_back(right);
    return std::make_shared<const std::vector<float>>(std::move(samples));
}
