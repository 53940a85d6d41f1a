#pragma once
// Sound values: the builders behind `tone` and `sound` with their per-mod cache in the World,
// the samples of a Sound (a tone is rendered again only when its wave or beat changed), and
// the voice operations on the Mixer. The type itself is registered by register_sound_type.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/audio/mixer.h"
#include "engine/world/objects.h"
#include "rune/value.h"

namespace rune {
class Module;
struct NativeType;
}  // namespace rune
namespace engine::world {
struct World;
}

namespace engine::audio {

using world::Sound;
using world::World;

// The Sound cached under (running mod, key), else a new one from the checked notes.
base::Result<rune::Value> tone_sound(World& world, const std::string& key, std::string_view notes,
                                     std::shared_ptr<const rune::NativeType> type);

// The Sound cached under (running mod, key), else one decoded from the resolved path;
// "no sound: {}" when the name did not resolve. Failures are not cached.
base::Result<rune::Value> file_sound(World& world, const std::string& key,
                                     const base::Result<std::filesystem::path>& resolved,
                                     std::shared_ptr<const rune::NativeType> type);

// The samples to play: the file's, the last rendering's, or a new rendering kept in the Sound.
base::Result<Samples> sound_samples(Sound& sound);

// Seconds at pitch 1; 0.0 when the samples cannot be made.
double sound_duration(Sound& sound);

// Starts a voice of the Sound with the World's gains for it (behind `play` and `repeat`).
base::Status start_sound(World& world, Sound& sound, bool looping);

// Each under the Mixer's lock; a poisoned lock starts nothing, stops nothing and plays nothing.
void start_voice(MixerLock& mixer, const Sound& sound, Samples samples, bool looping, float left, float right);
void stop_voices(MixerLock& mixer, uint64_t sound_id);
bool is_playing(MixerLock& mixer, const Sound& sound);

// The `Sound` type with its fields, then play, repeat, stop, playing and duration.
base::Status register_sound_type(rune::Module& module);

}  // namespace engine::audio
