// The Actor's clips: playing and crossfading its model's clips, layers over them, and clips
// taken over from other files.
#include <string>
#include <string_view>
#include <vector>

#include "engine/world/actor.h"
#include "engine/world/api/actor_methods.h"
#include "engine/world/retarget.h"

namespace engine::world::api {

namespace {

// Retargets with the World borrowed; the actor changes only when the whole file came through.
base::Result<std::vector<std::string>> load_clips(Actor& self, std::string_view path) {
    // The World is lent only inside this lambda, so the borrow has ended by the time the actor is
    // changed below. A failed retarget returns from this statement, with clips and clip_model as
    // they were.
    RetargetedClips loaded = TRY(with_world([&](const World& world) { return retarget_clips(world, path, self); }));
    std::vector<std::string> names;
    for (ClipEntry& entry : loaded.entries) {
        // The name has to be copied before the next line moves the entry away; read afterwards, it
        // would be unspecified.
        names.push_back(entry.name);
        // New entries go behind the clips already there, and names are not compared, so loading
        // the same file twice lists its clips twice.
        self.clips.push_back(std::move(entry));
    }
    // A load that brings no model of its own keeps the one from an earlier load instead of
    // clearing it.
    if (loaded.clip_model) self.clip_model = std::move(loaded.clip_model);
    return names;
}

}  // namespace

// `clip` and `duration` test the current_clip() pointer before reading through it, which is where
// their "" and 0.0 come from when nothing plays. `restart` only sets the time to zero and leaves
// the choice of clip alone.
std::vector<NativeFn> actor_clip_methods() {
    return {
        native("play", {"self", "name"},
               {" Switches to the named clip, crossfading over `fade` seconds. No-op if already playing.",
                " Matches exact name, case-insensitive name, or suffix after `|` (e.g. `\"Walking\"`)."},
               [](Actor& self, std::string_view name) { return self.play(name); }),
        native("load_clips", {"self", "path"},
               {" Loads animation clips from another glTF/GLB file and retargets them onto this actor's",
                " skeleton by matching bone names. Returns the list of imported clip names."},
               load_clips),
        native("restart", {"self"}, {" Restarts the current clip from the beginning."},
               [](Actor& self) { self.time = 0; }),
        native("clip", {"self"}, {" The name of the clip playing now, or \"\"."},
               [](const Actor& self) { return self.current_clip() ? self.current_clip()->name : std::string(); }),
        native("clips", {"self"}, {" The names of the model's animation clips: a list of strings."},
               [](const Actor& self) {
                   // Read from the actor's own list, so clips added by load_clips show up too:
                   // with two clips at first and three loaded, this gives five names, the last
                   // three being those load_clips returned.
                   std::vector<std::string> names;
                   for (const ClipEntry& entry : self.clips) names.push_back(entry.name);
                   return names;
               }),
        native("duration", {"self"}, {" The length of the clip playing now in seconds (a float), or 0.0."},
               [](const Actor& self) { return self.current_clip() ? self.current_clip()->duration : 0.0; }),
        native("finished", {"self"}, {" True once a non-looping clip has reached its end."},
               [](const Actor& self) { return self.finished(); }),
    };
}

// The slot string is the key of the actor's layers, so stop_layer with a slot that is not there
// removes nothing.
std::vector<NativeFn> actor_layer_methods() {
    return {
        native("play_layer", {"self", "slot", "clip_name", "mask_bone", "weight"},
               {" Plays `clip_name` on a named animation layer (`slot`), replacing the base pose on `mask_bone`",
                " and its descendants (or the whole body when `mask_bone` is `\"\"`)."},
               [](Actor& self, std::string_view slot, std::string_view clip, std::string_view mask, double weight) {
                   // The last argument is the sole difference between the two play methods: false
                   // replaces the base pose, true in play_additive adds to it.
                   return self.set_layer(slot, clip, mask, weight, false);
               }),
        native("play_additive", {"self", "slot", "clip_name", "mask_bone", "weight"},
               {" Plays `clip_name` additively on top of the base pose (delta from rest pose)."},
               [](Actor& self, std::string_view slot, std::string_view clip, std::string_view mask, double weight) {
                   return self.set_layer(slot, clip, mask, weight, true);
               }),
        native("stop_layer", {"self", "slot"}, {" Stops and removes a named animation layer."},
               [](Actor& self, std::string_view slot) { self.layers.erase(std::string(slot)); }),
    };
}

}  // namespace engine::world::api
