/*
 * Opens the default playback device and keeps it supplied with samples. SDL calls feed when the
 * stream wants more; feed has the mixer fill a buffer and hands that to the stream.
 */
#include "engine/audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "app/log.h"

namespace engine::audio {
namespace {

// The request is in bytes: 4096 make 1024 floats, or 512 stereo frames.
void SDLCALL feed(void* user, SDL_AudioStream* stream, int additional, int /*total*/) {
    auto* mixer = static_cast<Mixer*>(user);
    thread_local std::vector<float> buffer;
    buffer.resize(static_cast<size_t>(additional) / sizeof(float));
    {
        // Held for the mixing alone, so other threads aren't kept waiting while SDL takes the
        // samples.
        std::lock_guard lock(mixer->mutex);
        mixer->mix(buffer);
    }
    SDL_PutAudioStreamData(stream, buffer.data(), static_cast<int>(buffer.size() * sizeof(float)));
}

}  // namespace

void Mixer::mix(std::span<float> out) { std::fill(out.begin(), out.end(), 0.0f); }

AudioOutput open_device() {
    AudioOutput output;
    const SDL_AudioSpec spec{SDL_AUDIO_F32, kChannels, kSampleRate};
    // The stream keeps a raw pointer: the output's shared handle outlives the stream.
    output.stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, feed, output.mixer.get());
    if (!output.stream) {
        app::log_info(fmt::format("no audio: {}", SDL_GetError()));
        return output;
    }
    // SDL opens the device paused, so feeding starts only here.
    SDL_ResumeAudioStreamDevice(output.stream);
    return output;
}

void close_device(AudioOutput& output) {
    // Must run before the mixer's last handle goes, since the callback uses it.
    if (output.stream) SDL_DestroyAudioStream(output.stream);
    output.stream = nullptr;
}

}  // namespace engine::audio
