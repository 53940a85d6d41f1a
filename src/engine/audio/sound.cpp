/*
 * Makes Sound values for the running mod, turns them into sample buffers and plays them as voices
 * in the mixer. A builder looks in world.sounds first and stores there what it makes; a file is
 * decoded at that point, a tone not until its samples are asked for. `play` and `repeat` go
 * through start_sound, which takes the samples from sound_samples and the gains from the World and
 * hands both to start_voice. Voices carry the Sound's id, and stop_voices and is_playing find them
 * again by it.
 */
#include "engine/audio/sound.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/audio/decode.h"
#include "engine/audio/tone.h"
#include "engine/world/script_access.h"
#include "rune/module.h"

namespace engine::audio {
namespace {

// Puts the samples behind a shared pointer to const, so a Sound and its voices can use one buffer
// without copying it and none of them can change it.
Samples share(std::vector<float> samples) { return std::make_shared<const std::vector<float>>(std::move(samples)); }

// The id counts up with each new Sound, so the voices of one can be told from those of another.
rune::Value new_sound(World& world, std::variant<world::ToneSource, world::FileSource> source,
                      std::shared_ptr<const rune::NativeType> type) {
    Sound sound;
    sound.id = ++world.next_id;
    sound.owner = world.current_mod;
    sound.source = std::move(source);
    return rune::Shared<Sound>::make(std::move(type), std::move(sound)).value();
}

// Null when the running mod has nothing under the key; the same key in another mod is a separate
// entry.
const rune::Value* cached(const World& world, const std::string& key) {
    const auto it = world.sounds.find({world.current_mod, key});
    return it == world.sounds.end() ? nullptr : &it->second;
}

}  // namespace

base::Result<rune::Value> tone_sound(World& world, const std::string& key, std::string_view notes,
                                     std::shared_ptr<const rune::NativeType> type) {
    // A hit returns before the notes are read, so a key used earlier gives the old Sound even when
    // the notes differ.
    if (const rune::Value* sound = cached(world, key)) return *sound;
    // Checks the notes only; a beat of 0 renders no frames.
    if (auto check = synthesize_tone(notes, 0.0, WaveKind::Square); !check) return base::fail(check.error());
    // Nothing is rendered yet: wave and beat may still be set, and sound_samples renders with the
    // values it finds then.
    rune::Value sound = new_sound(world, world::ToneSource{std::string(notes), std::nullopt}, std::move(type));
    world.sounds.emplace(world::ModKey{world.current_mod, key}, sound);
    return sound;
}

base::Result<rune::Value> file_sound(World& world, const std::string& key,
                                     const base::Result<std::filesystem::path>& resolved,
                                     std::shared_ptr<const rune::NativeType> type) {
    // Looked up before the path is checked, so a cached Sound is still returned when its name no
    // longer resolves.
    if (const rune::Value* sound = cached(world, key)) return *sound;
    if (!resolved) return base::fail(fmt::format("no sound: {}", resolved.error()));
    std::vector<float> samples = TRY(load_sound(*resolved));
    rune::Value sound = new_sound(world, world::FileSource{share(std::move(samples))}, std::move(type));
    world.sounds.emplace(world::ModKey{world.current_mod, key}, sound);
    return sound;
}

base::Result<Samples> sound_samples(Sound& sound) {
    if (const auto* file = std::get_if<world::FileSource>(&sound.source)) return file->samples;
    auto& tone = std::get<world::ToneSource>(sound.source);
    // The wave is compared as text, so a change from "saw" to "SAW" renders again although both
    // name the same shape.
    if (tone.rendered && tone.rendered->wave == sound.wave && tone.rendered->beat == sound.beat)
        return tone.rendered->samples;
    // The setters store any wave and beat, so a bad one is reported from here on. The earlier
    // rendering then stays in place and matches again once the old values are back.
    const WaveKind wave = TRY(wave_kind(sound.wave));
    Samples samples = share(TRY(synthesize_tone(tone.notes, sound.beat, wave)));
    tone.rendered = world::ToneSource::Rendering{sound.wave, sound.beat, samples};
    return samples;
}

double sound_duration(Sound& sound) {
    const auto samples = sound_samples(sound);
    // Two floats make a frame: 96000 of them are 48000 frames, or 1.0 second at 48 kHz.
    return samples ? static_cast<double>((*samples)->size() / 2) / kSampleRate : 0.0;
}

// Success means that the samples could be made; start_voice may still start nothing, for instance
// under a poisoned lock.
base::Status start_sound(World& world, Sound& sound, bool looping) {
    // The samples are made before the lock is taken, so the audio thread never waits on them.
    Samples samples = TRY(sound_samples(sound));
    const auto [left, right] = world.sound_gain_pan(sound);
    start_voice(*world.mixer, sound, std::move(samples), looping, left, right);
    return {};
}

void start_voice(MixerLock& lock, const Sound& sound, Samples samples, bool looping, float left, float right) {
    if (samples->size() < 2) return;
    auto mixer = lock.lock();
    if (!mixer) return;
    std::vector<Voice>& voices = (*mixer)->voices;
    // Voices are added at the back and erase keeps their order, so the first one that does not
    // loop is the oldest such. If the full list begins with a loop, then A, then B, it is A that
    // goes; a list of nothing but loops loses its first.
    if (voices.size() >= kMaxVoices) {
        const auto oldest = std::ranges::find_if(voices, [](const Voice& v) { return !v.looping; });
        voices.erase(oldest != voices.end() ? oldest : voices.begin());
    }
    voices.push_back(Voice{sound.id, sound.owner, 0.0, sound.pitch, left, right, left, right, std::move(samples),
                           looping, false});
}

// Leaves the voices in the list, marked as stopping and with target gains of 0; is_playing stops
// counting them at once.
void stop_voices(MixerLock& lock, uint64_t sound_id) {
    auto mixer = lock.lock();
    if (!mixer) return;
    for (Voice& voice : (*mixer)->voices)
        if (voice.sound_id == sound_id) voice.stopping = true, voice.target_left = voice.target_right = 0;
}

bool is_playing(MixerLock& lock, const Sound& sound) {
    auto mixer = lock.lock();
    if (!mixer) return false;
    return std::ranges::any_of((*mixer)->voices,
                               [&](const Voice& v) { return v.sound_id == sound.id && !v.stopping; });
}

base::Status register_sound_type(rune::Module& module) {
    using rune::FieldProtocol;
    auto type = module.type<Sound>("Sound");
    // volume, pitch and beat take = += -= *=; pan takes = += -=.
    const auto number = [&](std::string_view name, double Sound::*field, bool multiply) {
        // The accessors are kept by the type after this call ends, so each captures its own copy
        // of the member pointer.
        type.getter(name, [field](const Sound& s) { return s.*field; });
        type.setter(name, [field](Sound& s, double v) { s.*field = v; });
        type.field_fn(FieldProtocol::AddAssign, name, [field](Sound& s, double v) { s.*field += v; });
        type.field_fn(FieldProtocol::SubAssign, name, [field](Sound& s, double v) { s.*field -= v; });
        if (multiply) type.field_fn(FieldProtocol::MulAssign, name, [field](Sound& s, double v) { s.*field *= v; });
    };
    number("volume", &Sound::volume, true);
    number("pitch", &Sound::pitch, true);
    number("pan", &Sound::pan, false);
    type.getter("at", [](const Sound& s) { return s.at; });
    type.setter("at", [](Sound& s, rune::Value v) { s.at = std::move(v); });
    type.getter("wave", [](const Sound& s) { return s.wave; });
    type.setter("wave", [](Sound& s, std::string v) { s.wave = std::move(v); });
    number("beat", &Sound::beat, true);
    type.fields({"volume", "pitch", "pan", "at", "wave", "beat", "id", "owner", "source"});

    // The status is passed back, so a bad wave or beat set earlier comes out as the failure of
    // `play`.
    type.method("play", [](Sound& self) {
        return world::with_world([&](World& w) { return start_sound(w, self, false); });
    }).args({"self"}).docs({" Plays it once. Playing again before it ends layers another copy on top."});
    type.method("repeat", [](Sound& self) {
        return world::with_world([&](World& w) { return start_sound(w, self, true); });
    }).args({"self"}).docs({" Plays it over and over until `stop()`."});
    type.method("stop", [](const Sound& self) {
        world::with_world([&](World& w) { stop_voices(*w.mixer, self.id); });
    }).args({"self"}).docs({" Stops every copy of it that's playing."});
    type.method("playing", [](const Sound& self) {
        return world::with_world([&](World& w) { return is_playing(*w.mixer, self); });
    }).args({"self"}).docs({" True while any copy of it is playing."});
    // Needs no World, but may render the tone and keep the result in the Sound, so self is not
    // const.
    type.method("duration", [](Sound& self) { return sound_duration(self); })
        .args({"self"})
        .docs({" Length in seconds (at pitch 1)."});
    return module.status();
}

}  // namespace engine::audio
