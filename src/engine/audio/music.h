#pragma once
// Background music: one track at a time, cross-faded over a second, every track looping until
// it fades out. Ogg Vorbis tracks stream on the audio thread; other files are decoded whole.
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "engine/audio/mixer.h"

namespace engine::audio {

// Brings back the track of `path` if it is listed, else starts it; every other track fades
// out, also when the new one fails ("music {}: {}" with the path and the error).
base::Status play_music(MixerLock& mixer, const std::filesystem::path& path, uint64_t owner);
void stop_music(MixerLock& mixer);
// Clamped to 0..1; music only.
void set_music_volume(MixerLock& mixer, double level);

}  // namespace engine::audio
