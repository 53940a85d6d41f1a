#include "engine/audio/music.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/audio/decode.h"

namespace engine::audio {
namespace {

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

base::Result<std::variant<StreamingSource, DecodedSource>> open_source(const std::filesystem::path& path) {
    if (sound_extension(path) != "ogg") {
        std::vector<float> samples = TRY(load_sound(path));
        return DecodedSource{std::make_shared<const std::vector<float>>(std::move(samples)), 0};
    }
    return TRY(open_streaming(path));
}

// Fades the first live track of `path` in for `owner` and every other track out; false when
// no live track of `path` is listed. A stream whose file could not be reopened is dead: it
// fades out with the rest, so that picking its track again starts it afresh.
bool bring_back(Mixer& mixer, const std::filesystem::path& path, uint64_t owner) {
    bool matched = false;
    for (MusicStream& track : mixer.music) {
        const auto* stream = std::get_if<StreamingSource>(&track.source);
        if (!matched && track.path == path && !(stream && stream->reopen_failed)) {
            matched = true;
            track.target_gain = 1;
            track.owner = owner;
        } else {
            track.target_gain = 0;
        }
    }
    return matched;
}

}  // namespace

base::Status play_music(MixerLock& lock, const std::filesystem::path& path, uint64_t owner) {
    {
        auto mixer = lock.lock();
        if (!mixer) return base::fail(kPoisoned);
        if (bring_back(**mixer, path, owner)) return {};
    }
    // Opening and decoding happen outside the lock: decoding a long WAV whole takes far longer
    // than one audio callback, which would wait for it with every voice.
    auto source = open_source(path);
    if (!source) return base::fail(fmt::format("music {}: {}", path.string(), source.error()));
    auto mixer = lock.lock();
    if (!mixer) return base::fail(kPoisoned);
    if (bring_back(**mixer, path, owner)) return {};
    (*mixer)->music.push_back(MusicStream{std::move(*source), path, owner, 0.0f, 1.0f});
    return {};
}

void stop_music(MixerLock& lock) {
    auto mixer = lock.lock();
    if (!mixer) return;
    for (MusicStream& track : (*mixer)->music) track.target_gain = 0;
}

void set_music_volume(MixerLock& lock, double level) {
    auto mixer = lock.lock();
    if (!mixer) return;
    // NaN stays out: clamp passes it through.
    const float volume = static_cast<float>(level);
    (*mixer)->music_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

}  // namespace engine::audio
