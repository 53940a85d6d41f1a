#include "engine/audio/decode.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_iostream.h>
#include <SDL3/SDL_stdinc.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/files.h"
#include "base/text.h"
#include "engine/audio/mixer.h"
#include "engine/audio/ogg.h"
#include "rune/memory.h"

namespace engine::audio {
namespace {

constexpr SDL_AudioSpec kMixSpec{SDL_AUDIO_F32LE, kChannels, kSampleRate};

// Whether `frames` at `rate`, once converted to the mixer's floats, fit in the running
// script's budget beside the `decoded` bytes they come from.
bool fits_converted(uint64_t frames, int rate, uint64_t decoded) {
    if (rate <= 0) return true;  // the converter refuses it with its own words
    const uint64_t converted = frames * uint64_t(kSampleRate) / uint64_t(rate) * kChannels * sizeof(float);
    return rune::memory::fits(converted + decoded);
}

// SDL sets aside what a chunk's header claims before it reads the chunk: a short file whose
// header claims gigabytes would fail there as out of memory, naming nothing of the file. The
// chunks up to the sound's own are checked against what the file holds.
base::Status check_chunks(std::string_view bytes) {
    if (bytes.size() < 12 || !bytes.starts_with("RIFF") || bytes.substr(8, 4) != "WAVE") return {};
    for (size_t at = 12; bytes.size() - at >= 8;) {
        uint32_t claimed = 0;
        std::memcpy(&claimed, bytes.data() + at + 4, 4);  // little-endian, as the format and this platform are
        const std::string_view id = bytes.substr(at, 4);
        const size_t left = bytes.size() - at - 8;
        if (claimed > left) {
            std::string shown(id);
            std::ranges::replace_if(shown, [](char c) { return c < ' ' || c > '~'; }, '?');
            return base::fail(fmt::format("the file is cut short: its \"{}\" chunk claims {} bytes and {} follow", shown,
                                          claimed, left));
        }
        if (id == "data") break;
        at += 8 + size_t(claimed) + (claimed & 1);
        if (at > bytes.size()) break;
    }
    return {};
}

base::Result<std::vector<float>> load_wav(const std::filesystem::path& path) {
    SDL_AudioSpec spec{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    // Read here rather than by SDL, which would wait for ever on a FIFO.
    const auto file = base::read_file(path);
    if (!file) return base::fail(fmt::format("{}: {}", path.string(), file.error()));
    if (auto checked = check_chunks(*file); !checked) return base::fail(fmt::format("{}: {}", path.string(), checked.error()));
    if (!SDL_LoadWAV_IO(SDL_IOFromConstMem(file->data(), file->size()), true, &spec, &bytes, &length))
        return base::fail(fmt::format("{}: {}", path.string(), SDL_GetError()));
    const uint64_t frame_bytes = uint64_t(SDL_AUDIO_BYTESIZE(spec.format)) * uint64_t(std::max(spec.channels, 1));
    if (frame_bytes > 0 && !fits_converted(length / frame_bytes, spec.freq, length)) {
        SDL_free(bytes);
        return base::fail(rune::memory::limit_message());
    }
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
        // A short file may decode to gigabytes: stop at the budget, counting the floats to come.
        const uint64_t decoded = uint64_t(all.size()) * sizeof(int16_t);
        if (!fits_converted(all.size() / uint64_t(std::max(decoder->channels(), 1)), decoder->sample_rate(), decoded))
            return base::fail(rune::memory::limit_message());
    }
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, decoder->channels(), decoder->sample_rate()};
    return convert_samples(spec, {reinterpret_cast<const uint8_t*>(all.data()), all.size() * sizeof(int16_t)});
}

// SDL converts at most 2 GiB in and out at once, and fails without a reason past that, after
// minutes of work: a longer sound is refused up front. A spec SDL does not take is left to it.
base::Status check_length(const SDL_AudioSpec& source, size_t bytes) {
    const size_t frame_bytes = size_t(SDL_AUDIO_BYTESIZE(source.format)) * size_t(std::max(source.channels, 0));
    if (frame_bytes == 0 || source.freq <= 0) return {};
    constexpr double kMost = double(std::numeric_limits<int>::max());
    const double seconds = double(bytes / frame_bytes) / source.freq;
    const double limit = std::min(kMost / double(frame_bytes) / source.freq, kMost / (kSampleRate * kChannels * sizeof(float)));
    if (seconds < limit) return {};
    return base::fail(fmt::format(
        "converting audio: the sound is {:.0f} minutes long, more than the {:.0f} minutes that can be converted at once",
        seconds / 60, limit / 60));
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

base::Result<double> ogg_seconds(const std::filesystem::path& path) {
    std::unique_ptr<OggDecoder> decoder = TRY(OggDecoder::open(path));
    if (decoder->sample_rate() <= 0) return 0.0;
    return double(decoder->length_frames()) / decoder->sample_rate();
}

base::Result<std::vector<float>> load_sound(const std::filesystem::path& path) {
    const std::string extension = sound_extension(path);
    // The budget of the script that asks is checked while decoding; what cannot be had at all
    // fails the one sound.
    try {
        if (extension == "wav") return load_wav(path);
        if (extension == "ogg") return load_ogg(path);
    } catch (const std::bad_alloc&) {
        return base::fail(fmt::format("{}: the decoded sound doesn't fit in memory", path.string()));
    }
    return base::fail(fmt::format("{}: sounds must be .wav or .ogg", path.string()));
}

base::Result<std::vector<float>> convert_samples(const SDL_AudioSpec& source, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return std::vector<float>();
    TRY_VOID(check_length(source, bytes.size()));
    Uint8* out = nullptr;
    int out_length = 0;
    // A failure that sets no reason must not show an older one.
    SDL_ClearError();
    if (!SDL_ConvertAudioSamples(&source, bytes.data(), static_cast<int>(bytes.size()), &kMixSpec, &out, &out_length)) {
        const std::string_view reason = SDL_GetError();
        return base::fail(fmt::format("converting audio: {}", reason.empty() ? "the converter gave no reason" : reason));
    }
    const auto* floats = reinterpret_cast<const float*>(out);
    std::vector<float> samples(floats, floats + out_length / 4);
    SDL_free(out);
    return samples;
}

}  // namespace engine::audio
