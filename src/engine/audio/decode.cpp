#include "engine/audio/decode.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_stdinc.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include "base/text.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg.h"

namespace engine::audio {
namespace {

constexpr SDL_AudioSpec kMixSpec{SDL_AUDIO_F32LE, kChannels, kSampleRate};

base::Result<std::vector<float>> load_wav(const std::filesystem::path& path) {
    SDL_AudioSpec spec{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &bytes, &length))
        return base::fail(fmt::format("{}: {}", path.string(), SDL_GetError()));
    auto samples = convert_samples(spec, {bytes, length});
    SDL_free(bytes);
    return samples;
}

base::Result<std::vector<float>> load_ogg(const std::filesystem::path& path) {
    std::unique_ptr<OggDecoder> decoder = TRY(OggDecoder::open(path));
    std::vector<int16_t> all;
    for (;;) {
        const std::span<const int16_t> chunk = TRY(decoder->next());
        if (chunk.empty()) break;
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, decoder->channels(), decoder->sample_rate()};
    return convert_samples(spec, {reinterpret_cast<const uint8_t*>(all.data()), all.size() * sizeof(int16_t)});
}

}  // namespace

std::string sound_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (!base::is_valid_utf8(extension)) return {};
    return base::to_lower_ascii(extension);
}

base::Result<std::vector<float>> load_sound(const std::filesystem::path& path) {
    const std::string extension = sound_extension(path);
    if (extension == "wav") return load_wav(path);
    if (extension == "ogg") return load_ogg(path);
    return base::fail(fmt::format("{}: sounds must be .wav or .ogg", path.string()));
}

base::Result<std::vector<float>> convert_samples(const SDL_AudioSpec& source, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::vector<float>();
    Uint8* out = nullptr;
    int out_length = 0;
    if (!SDL_ConvertAudioSamples(&source, bytes.data(), static_cast<int>(bytes.size()), &kMixSpec, &out, &out_length))
        return base::fail(fmt::format("converting audio: {}", SDL_GetError()));
    const auto* floats = reinterpret_cast<const float*>(out);
    std::vector<float> samples(floats, floats + out_length / 4);
    SDL_free(out);
    return samples;
}

}  // namespace engine::audio
