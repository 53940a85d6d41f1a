#pragma once
// Tones: a line of notes such as "C5 E5 G5:2 - C6" rendered with a simple wave shape into the
// Mixer's format. The synthesiser is pure: equal input gives identical samples.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace engine::audio {

enum class WaveKind { Square, Triangle, Saw, Sine, Noise };

// The wave named by the text in any ASCII letter case, else
// "wave "{}" isn't one of square, triangle, saw, sine, noise".
base::Result<WaveKind> wave_kind(std::string_view text);

// Interleaved stereo floats at 48 kHz, or one of the four messages on the beat, a token or the
// total length.
base::Result<std::vector<float>> synthesize_tone(std::string_view notes, double beat, WaveKind wave);

}  // namespace engine::audio
