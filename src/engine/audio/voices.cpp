/*
 * Adds voices to the mixer's list, marks them as stopping by sound id and looks for ones still
 * playing. Each function holds the lock until it returns, so the list cannot change under it.
 */
#include "engine/audio/voices.h"

#include <algorithm>

namespace engine::audio {

void start_voice(MixerLock& lock, Voice voice) {
    // A voice with a stream needs no samples; any other needs at least one stereo frame, which is
    // two floats.
    if (!voice.stream && (!voice.samples || voice.samples->size() < 2)) return;
    auto mixer = lock.lock();
    if (!mixer) return;
    std::vector<Voice>& voices = (*mixer)->voices;
    if (voices.size() >= kMaxVoices) {
        const auto oldest = std::ranges::find_if(voices, [](const Voice& v) { return !v.looping; });
        voices.erase(oldest != voices.end() ? oldest : voices.begin());
    }
    voices.push_back(std::move(voice));
}

void stop_voices(MixerLock& lock, uint64_t sound_id) {
    auto mixer = lock.lock();
    if (!mixer) return;
    for (Voice& voice : (*mixer)->voices)
        if (voice.sound_id == sound_id) voice.stopping = true, voice.target_left = voice.target_right = 0;
}

bool is_playing(MixerLock& lock, uint64_t sound_id) {
    auto mixer = lock.lock();
    if (!mixer) return false;
    return std::ranges::any_of((*mixer)->voices,
                               [&](const Voice& v) { return v.sound_id == sound_id && !v.stopping; });
}

}  // namespace engine::audio
