#include "engine/audio/mixer.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/ogg.h"
#include "sys/log.h"

namespace engine::audio {
namespace {

constexpr float kVoiceGainStep = 1.0f / 480.0f;    // a full change of gain in 10 ms
constexpr float kMusicGainStep = 1.0f / 48000.0f;  // a full fade in one second
constexpr double kSlowestRate = 0.01;
constexpr double kFastestRate = 100;  // the most an SDL stream's frequency ratio takes

// A NaN target counts as silence and a NaN gain jumps to the target, so a voice stopped with
// a NaN volume or pan still reaches 0 and ends.
float toward(float gain, float target, float step) {
    if (std::isnan(target)) target = 0;
    if (std::isnan(gain)) return target;
    return gain + std::clamp(target - gain, -step, step);
}

// Adds one voice to `out` frame by frame until it ends or the buffer does.
void mix_voice(Voice& voice, std::span<float> out) {
    const std::vector<float>& samples = *voice.samples;
    const std::size_t n = samples.size() / 2;
    if (n == 0) return;
    const double length = static_cast<double>(n);
    const double rate = std::isnan(voice.rate) ? kSlowestRate : std::max(voice.rate, kSlowestRate);
    for (std::size_t k = 0; k + 1 < out.size(); k += 2) {
        if (voice.position >= length) {
            if (!voice.looping) return;
            voice.position -= length;
            // A step longer than the whole sound: bring it back inside before reading (an
            // infinite one starts over).
            if (voice.position >= length) voice.position = std::fmod(voice.position, length);
            if (!(voice.position >= 0 && voice.position < length)) voice.position = 0;
        }
        const auto i = static_cast<std::size_t>(voice.position);
        std::size_t j = i + 1;
        if (j >= n) j = voice.looping ? 0 : i;
        const float frac = static_cast<float>(voice.position - static_cast<double>(i));
        voice.gain_left = toward(voice.gain_left, voice.target_left, kVoiceGainStep);
        out[k] += voice.gain_left * (samples[2 * i] * (1 - frac) + samples[2 * j] * frac);
        voice.gain_right = toward(voice.gain_right, voice.target_right, kVoiceGainStep);
        out[k + 1] += voice.gain_right * (samples[2 * i + 1] * (1 - frac) + samples[2 * j + 1] * frac);
        voice.position += rate;
    }
}

// Decodes into the source's SDL stream until it holds `bytes`. At the file's end a looping
// source reopens it once, so that it loops without a gap (a file that cannot be reopened is
// not tried again); another one lets the stream give out what it still holds.
void fill_stream(const std::filesystem::path& path, StreamingSource& source, int bytes, bool loop) {
    bool reopened = false;
    while (source.decoder && SDL_GetAudioStreamAvailable(source.stream) < bytes) {
        auto chunk = source.decoder->next();
        if (chunk && !chunk->empty()) {
            SDL_PutAudioStreamData(source.stream, chunk->data(), static_cast<int>(chunk->size_bytes()));
            continue;
        }
        if (!loop) {
            source.decoder.reset();
            SDL_FlushAudioStream(source.stream);
            return;
        }
        if (reopened) return;
        reopened = true;
        auto decoder = OggDecoder::open(path);
        source.decoder.reset();
        if (!decoder) {
            source.reopen_failed = true;
            return;
        }
        source.decoder = std::move(*decoder);
    }
}

// Up to `frames` frames of a streaming source into `scratch`, which ends with whole frames.
void collect_stream(const std::filesystem::path& path, StreamingSource& source, bool loop,
                    std::vector<float>& scratch, std::size_t frames) {
    const int bytes = static_cast<int>(frames * 8);
    fill_stream(path, source, bytes, loop);
    scratch.resize(frames * 2, 0.0f);
    const int got = SDL_GetAudioStreamData(source.stream, scratch.data(), bytes);
    scratch.resize(got > 0 ? static_cast<std::size_t>(got) / 8 * 2 : 0);
}

// A long file's voice: its stream resampled at the voice's rate, with the same gain steps.
void mix_streamed_voice(Voice& voice, std::vector<float>& scratch, std::span<float> out) {
    const double rate = std::isnan(voice.rate) ? kSlowestRate : std::clamp(voice.rate, kSlowestRate, kFastestRate);
    SDL_SetAudioStreamFrequencyRatio(voice.stream->stream, static_cast<float>(rate));
    collect_stream(voice.path, *voice.stream, voice.looping, scratch, out.size() / 2);
    for (std::size_t k = 0; k + 1 < scratch.size(); k += 2) {
        voice.gain_left = toward(voice.gain_left, voice.target_left, kVoiceGainStep);
        out[k] += voice.gain_left * scratch[k];
        voice.gain_right = toward(voice.gain_right, voice.target_right, kVoiceGainStep);
        out[k + 1] += voice.gain_right * scratch[k + 1];
    }
}

bool voice_finished(const Voice& voice) {
    if (voice.stream) {
        if (!voice.stream->decoder && SDL_GetAudioStreamAvailable(voice.stream->stream) <= 0) return true;
    } else if (!voice.looping && voice.position >= static_cast<double>(voice.samples->size() / 2)) {
        return true;
    }
    return voice.stopping && voice.gain_left == 0.0f && voice.gain_right == 0.0f;
}

// Collects up to `frames` frames of the track into `scratch`, which ends with whole frames.
// Returns false when the track has nothing to give this time.
bool collect_music(MusicStream& track, std::vector<float>& scratch, std::size_t frames) {
    scratch.clear();
    if (auto* source = std::get_if<StreamingSource>(&track.source)) {
        collect_stream(track.path, *source, true, scratch, frames);
        return true;
    }
    auto& decoded = std::get<DecodedSource>(track.source);
    const std::vector<float>& samples = *decoded.samples;
    const std::size_t n = samples.size() / 2;
    if (n == 0) return false;
    scratch.resize(frames * 2);
    for (std::size_t k = 0; k < frames; ++k) {
        if (decoded.position >= n) decoded.position = 0;
        scratch[2 * k] = samples[2 * decoded.position];
        scratch[2 * k + 1] = samples[2 * decoded.position + 1];
        ++decoded.position;
    }
    return true;
}

bool music_finished(const MusicStream& track) {
    if (track.gain <= 0.0f && track.target_gain <= 0.0f) return true;
    // A stream whose file went away and has nothing left can never fade on its own.
    if (const auto* source = std::get_if<StreamingSource>(&track.source))
        return source->reopen_failed && track.target_gain <= 0.0f && SDL_GetAudioStreamAvailable(source->stream) <= 0;
    return false;
}

}  // namespace

StreamingSource::StreamingSource(std::unique_ptr<OggDecoder> d, SDL_AudioStream* s)
    : decoder(std::move(d)), stream(s) {}
StreamingSource::StreamingSource(StreamingSource&& other) noexcept
    : decoder(std::move(other.decoder)),
      stream(std::exchange(other.stream, nullptr)),
      reopen_failed(other.reopen_failed) {}
StreamingSource& StreamingSource::operator=(StreamingSource&& other) noexcept {
    if (this != &other) {
        if (stream) SDL_DestroyAudioStream(stream);
        decoder = std::move(other.decoder);
        stream = std::exchange(other.stream, nullptr);
        reopen_failed = other.reopen_failed;
    }
    return *this;
}
StreamingSource::~StreamingSource() {
    if (stream) SDL_DestroyAudioStream(stream);
}

base::Result<StreamingSource> open_streaming(const std::filesystem::path& path) {
    std::unique_ptr<OggDecoder> decoder = TRY(OggDecoder::open(path));
    const SDL_AudioSpec from{SDL_AUDIO_S16LE, decoder->channels(), decoder->sample_rate()};
    const SDL_AudioSpec to{SDL_AUDIO_F32LE, kChannels, kSampleRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&from, &to);
    if (!stream) return base::fail(fmt::format("audio stream: {}", SDL_GetError()));
    return StreamingSource(std::move(decoder), stream);
}

SharedMixer make_mixer() { return std::make_shared<MixerLock>(); }

void mix_frames(Mixer& mixer, std::span<float> out) {
    std::vector<float> scratch = std::move(mixer.scratch);
    for (Voice& voice : mixer.voices) {
        if (voice.stream) mix_streamed_voice(voice, scratch, out);
        else mix_voice(voice, out);
    }
    std::erase_if(mixer.voices, voice_finished);

    const std::size_t frames = out.size() / 2;
    const float volume = mixer.music_volume;
    for (MusicStream& track : mixer.music) {
        if (!collect_music(track, scratch, frames)) continue;
        const std::size_t got = std::min(scratch.size() / 2, frames);
        for (std::size_t k = 0; k < got; ++k) {
            track.gain = track.gain < track.target_gain ? std::min(track.gain + kMusicGainStep, track.target_gain)
                                                        : std::max(track.gain - kMusicGainStep, track.target_gain);
            out[2 * k] += scratch[2 * k] * (track.gain * volume);
            out[2 * k + 1] += scratch[2 * k + 1] * (track.gain * volume);
        }
    }
    mixer.scratch = std::move(scratch);
    std::erase_if(mixer.music, music_finished);
    // NaN would pass the clamp and reach the device.
    for (float& sample : out) sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
}

void play_silently(MixerLock& lock, double seconds) {
    if (!(seconds > 0)) return;
    auto mixer = lock.lock();
    if (!mixer) return;
    constexpr std::size_t kChunk = 4096;
    std::vector<float> buffer;
    const auto only_loops = [&] {
        return std::ranges::all_of((**mixer).voices, [](const Voice& v) { return v.looping && !v.stopping; });
    };
    for (double left = std::round(std::min(seconds, kMaxSilentSeconds) * kSampleRate); left > 0 && !only_loops();
         left -= double(kChunk)) {
        buffer.assign(2 * std::size_t(std::min(left, double(kChunk))), 0.0f);
        mix_frames(**mixer, buffer);
    }
}

void SDLCALL mix(void* user, SDL_AudioStream* stream, int additional, int /*total*/) {
    const std::size_t frames = static_cast<std::size_t>(std::max(additional, 0)) / 8;
    if (frames == 0) return;
    // The audio thread's own buffer keeps its capacity, so steady callbacks allocate nothing.
    thread_local std::vector<float> buffer;
    buffer.resize(frames * 2);
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    try {
        if (auto mixer = static_cast<MixerLock*>(user)->lock()) mix_frames(**mixer, buffer);
    } catch (...) {
        // The lock is poisoned by now; nothing may unwind into SDL.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
    SDL_PutAudioStreamData(stream, buffer.data(), static_cast<int>(frames * 8));
}

AudioOutput open_device() {
    AudioOutput output;
    const SDL_AudioSpec spec{SDL_AUDIO_F32LE, kChannels, kSampleRate};
    // SDL keeps a raw pointer: `callback_mixer` holds its reference until close_device.
    output.stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, mix, output.callback_mixer.get());
    if (!output.stream) {
        sys::log_info(fmt::format("no audio: {}", SDL_GetError()));
        return output;
    }
    SDL_ResumeAudioStreamDevice(output.stream);
    return output;
}

void close_device(AudioOutput& output) {
    if (output.stream) SDL_DestroyAudioStream(output.stream);
    output.stream = nullptr;
    output.callback_mixer.reset();
    output.mixer.reset();
}

}  // namespace engine::audio
