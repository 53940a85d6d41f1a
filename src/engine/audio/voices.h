#pragma once
// The voice operations on the Mixer: starting a playing copy of a sound, stopping a sound's
// copies and asking whether one still plays. Each runs under the Mixer's lock; a poisoned
// lock starts nothing, stops nothing and plays nothing.
#include <cstdint>

#include "engine/audio/mixer.h"

namespace engine::audio {

// A voice of fewer than one frame is not started; past kMaxVoices the oldest voice that does
// not loop (else the oldest of all) makes room.
void start_voice(MixerLock& mixer, Voice voice);
void stop_voices(MixerLock& mixer, uint64_t sound_id);
bool is_playing(MixerLock& mixer, uint64_t sound_id);

}  // namespace engine::audio
