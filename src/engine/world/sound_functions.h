#pragma once
// The root functions `tone` and `sound`: a Sound per (mod, argument), cached in the World so
// that calling them at every game event costs one lookup; and what a Sound plays (a tone is
// rendered again only when its wave or beat changed).
#include <expected>
#include <string_view>

#include "base/result.h"
#include "engine/audio/mixer.h"
#include "engine/world/objects.h"
#include "rune/value.h"
#include "rune/vm.h"

namespace engine::world {

struct World;

// Notes as text, or a number in its decimal form; "tone takes notes like "C5 E5 G5" or a
// frequency like 440" for any other value.
base::Result<rune::Value> tone(rune::Vm& vm, const rune::Value& notes);
// The name found as .wav, then .ogg; the key is the name as written.
base::Result<rune::Value> sound(rune::Vm& vm, std::string_view name);

// The samples to play: the file's, the last rendering's, or a new rendering kept in the Sound;
// none for a streamed file, whose voices read it themselves.
base::Result<audio::Samples> sound_samples(Sound& sound);

// Seconds at pitch 1; 0.0 when the samples cannot be made.
double sound_duration(Sound& sound);

// Starts a voice of the Sound with the World's gains for it (behind `play` and `repeat`).
base::Status start_sound(World& world, Sound& sound, bool looping);

// The shortest decimal text that reads back as the same number, without an exponent:
// 440.0 gives "440", 1e21 "1000000000000000000000".
std::string plain_decimal(double value);

}  // namespace engine::world
