#pragma once
// Sound files decoded whole into the Mixer's one format (interleaved stereo float, 48 kHz):
// WAV through SDL, Ogg Vorbis through the Ogg decoder, all conversion through SDL's converter.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.h"

struct SDL_AudioSpec;

namespace engine::audio {

// An Ogg Vorbis sound longer than this streams from its file, decoded as it plays, instead of
// being decoded whole: an hour of music would take 1.4 GB.
inline constexpr double kStreamedSoundSeconds = 20;

// The length in seconds of an Ogg Vorbis file, read from its last page; 0 when it cannot tell.
base::Result<double> ogg_seconds(const std::filesystem::path& path);

// "{}: sounds must be .wav or .ogg" unless the extension is wav or ogg in any letter case.
base::Result<std::vector<float>> load_sound(const std::filesystem::path& path);

// Converts `bytes` of the source format to the Mixer's; "converting audio: {}" on failure.
base::Result<std::vector<float>> convert_samples(const SDL_AudioSpec& source, std::span<const uint8_t> bytes);

// The text after the last "." of the file name in ASCII lower case; empty when there is none
// or it is not UTF-8.
std::string sound_extension(const std::filesystem::path& path);

}  // namespace engine::audio
