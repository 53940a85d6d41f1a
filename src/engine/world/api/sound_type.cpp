#include "engine/world/api/root_module.h"
#include "engine/audio/voices.h"
#include "engine/world/objects.h"
#include "engine/world/script_access.h"
#include "engine/world/sound_functions.h"
#include "rune/module.h"

namespace engine::world::api {

base::Status register_sound_type(rune::Module& module) {
    using rune::FieldProtocol;
    auto type = module.type<Sound>("Sound");
    // volume, pitch and beat take = += -= *=; pan takes = += -=.
    const auto number = [&](std::string_view name, double Sound::*field, bool multiply) {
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

    type.method("play", [](Sound& self) {
        return with_world([&](World& w) { return start_sound(w, self, false); });
    }).args({"self"}).docs({" Plays it once. Playing again before it ends layers another copy on top."});
    type.method("repeat", [](Sound& self) {
        return with_world([&](World& w) { return start_sound(w, self, true); });
    }).args({"self"}).docs({" Plays it over and over until `stop()`."});
    type.method("stop", [](const Sound& self) {
        with_world([&](World& w) { audio::stop_voices(*w.mixer, self.id); });
    }).args({"self"}).docs({" Stops every copy of it that's playing."});
    type.method("playing", [](const Sound& self) {
        return with_world([&](World& w) { return audio::is_playing(*w.mixer, self.id); });
    }).args({"self"}).docs({" True while any copy of it is playing."});
    type.method("duration", [](Sound& self) { return sound_duration(self); })
        .args({"self"})
        .docs({" Length in seconds (at pitch 1)."});
    return module.status();
}

}  // namespace engine::world::api
