/*
 * Gives scripts the Sound type, whose fields are settings held in the object itself and whose
 * methods act on the voices playing from it. Field access reads or writes the object alone and
 * needs no World. `play`, `repeat`, `stop` and `playing` enter the World, and the last two find
 * the voices in its mixer by the sound's id.
 */
#include "engine/world/api/root_module.h"
#include "engine/audio/voices.h"
#include "engine/world/objects.h"
#include "engine/world/script_access.h"
#include "engine/world/sound_functions.h"
#include "rune/module.h"

namespace engine::world::api {

base::Status register_sound_type(rune::Module& module) {
    using rune::FieldProtocol;
    // Registration goes through this builder, and its errors are not looked at until the status is
    // returned at the end.
    auto type = module.type<Sound>("Sound");
    // volume, pitch and beat take = += -= *=; pan takes = += -=.
    const auto number = [&](std::string_view name, double Sound::*field, bool multiply) {
        // `field` is captured by value because these lambdas run long after `number` has returned;
        // a reference to its parameter would dangle.
        type.getter(name, [field](const Sound& s) { return s.*field; });
        // Numbers are stored as given. The limits told in the meanings below, such as the lowest
        // pitch, are not applied here.
        type.setter(name, [field](Sound& s, double v) { s.*field = v; });
        // Compound assignment needs its own handler beside the setter: with volume at 0.5, `volume
        // += 0.25` lands here and leaves 0.75.
        type.field_fn(FieldProtocol::AddAssign, name, [field](Sound& s, double v) { s.*field += v; });
        type.field_fn(FieldProtocol::SubAssign, name, [field](Sound& s, double v) { s.*field -= v; });
        if (multiply) type.field_fn(FieldProtocol::MulAssign, name, [field](Sound& s, double v) { s.*field *= v; });
    };
    number("volume", &Sound::volume, true);
    number("pitch", &Sound::pitch, true);
    number("pan", &Sound::pan, false);
    type.getter("at", [](const Sound& s) { return s.at; });
    // Any script value is accepted and kept, since a value other than an actor simply has no
    // effect.
    type.setter("at", [](Sound& s, rune::Value v) { s.at = std::move(v); });
    type.getter("wave", [](const Sound& s) { return s.wave; });
    type.setter("wave", [](Sound& s, std::string v) { s.wave = std::move(v); });
    number("beat", &Sound::beat, true);
    type.fields({"volume", "pitch", "pan", "at", "wave", "beat", "id", "owner", "source"});
    type.meanings({
        {"volume", "How loud, 1.0 at first; below 0 is silent."},
        {"pitch", "How fast it plays: 2.0 is an octave up and twice as short (1.0 at first, 0.01 at least)."},
        {"pan", "Where it sounds, -1.0 left, 0.0 in the middle (at first), 1.0 right."},
        {"at", "An actor it plays from: it then fades with the actor's distance from the camera's target and pans toward "
               "its side; any other value (`()` at first) has no effect."},
        {"wave", "The shape of a tone's wave: \"square\" (at first), \"triangle\", \"saw\", \"sine\" or \"noise\"; no "
                 "effect on a file."},
        {"beat", "A tone's seconds a beat, 0.15 at first; no effect on a file."},
    });

    type.method("play", [](Sound& self) {
        // The last argument is the only difference from `repeat`: false plays once, true loops.
        return with_world([&](World& w) { return start_sound(w, self, false); });
    }).args({"self"}).docs({" Plays it once. Playing again before it ends layers another copy on top."});
    type.method("repeat", [](Sound& self) {
        return with_world([&](World& w) { return start_sound(w, self, true); });
    }).args({"self"}).docs({" Plays it over and over until `stop()`."});
    type.method("stop", [](const Sound& self) {
        // All copies started from one sound are stopped together, because only the id is passed
        // and no single voice is picked out.
        with_world([&](World& w) { audio::stop_voices(*w.mixer, self.id); });
    }).args({"self"}).docs({" Stops every copy of it that's playing."});
    type.method("playing", [](const Sound& self) {
        return with_world([&](World& w) { return audio::is_playing(*w.mixer, self.id); });
    }).args({"self"}).docs({" True while any copy of it is playing."});
    // The length is asked of the sound directly, without entering the World here.
    type.method("duration", [](Sound& self) { return sound_duration(self); })
        .args({"self"})
        .docs({" Length in seconds (at pitch 1)."});
    return module.status();
}

}  // namespace engine::world::api
