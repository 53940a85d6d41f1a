// The Actor's motion: glides and walks that the World's tick advances, and the immediate
// turning, stepping and fitting.
#include <string_view>

#include "engine/world/actor.h"
#include "engine/world/api/actor_methods.h"
#include "engine/world/api/root_module.h"

namespace engine::world::api {

// Scripts poll this state directly: `walking` is whether behaviour.walk holds a value, and
// `animating` is whether behaviour.tweens has entries. Whatever ends a walk or a glide must
// therefore empty these, or the scripts would go on waiting. The two are independent, so an actor
// can walk and glide at once.
std::vector<NativeFn> actor_motion_methods() {
    return {
        native("walk_to", {"self", "x", "z"},
               {" Walks to (x, z) in the background at `walk_speed` m/s, turning on the way and",
                " playing \"Walk\" (\"Run\" from 2.5 m/s) if the model has it, then the clip from before.",
                " Calling it again picks a new spot; `stop()` stands still. `when_arrived` runs on",
                " arrival."},
               [](Actor& self, double x, double z) { self.walk_to(x, z); }),
        native("walking", {"self"}, {" True while a `walk_to` is under way."},
               [](const Actor& self) { return self.behaviour.walk.has_value(); }),
        native("animate", {"self", "field", "to", "seconds"},
               {" Glides a field (\"x\", \"y\", \"z\", \"yaw\", \"scale\" or \"speed\") to `to` over `seconds`,",
                " easing in and out. Several fields can glide at once; a new one replaces an old one",
                " on the same field."},
               [](Actor& self, std::string_view field, double to, double seconds) {
                   // Unlike walk_to, this hands the result of Actor::animate back to the caller,
                   // so an outcome reported there is not dropped.
                   return self.animate(field, to, seconds);
               }),
        native("animating", {"self"}, {" True while any `animate` is under way."},
               [](const Actor& self) { return !self.behaviour.tweens.empty(); }),
        native("stop", {"self"}, {" Stops walking (back to the clip from before) and every animate where it is."},
               [](Actor& self) { self.stop(); }),
    };
}

// These act once per call and take no frame time, so a script that calls them every frame has to
// scale `dist` and `max_step` itself. The short way round for turn_toward crosses the wrap at pi:
// from yaw 3.0 to target -3.0 it is about 0.28 radians upward, so a step of 0.1 heads for 3.1 and
// not for 2.9.
std::vector<NativeFn> actor_placing_methods() {
    return {
        native("fit", {"self", "metres"},
               {" Scales the actor so it is `metres` across, whatever size the model file is."},
               [](Actor& self, double metres) { self.fit(metres); }),
        native("forward", {"self", "dist"}, {" Moves along the facing direction."},
               [](Actor& self, double dist) { self.forward(dist); }),
        native("turn_toward", {"self", "target", "max_step"},
               {" Rotates toward `target` yaw by at most `max_step` radians, taking the short way round."},
               [](Actor& self, double target, double max_step) { self.turn_toward(target, max_step); }),
    };
}

}  // namespace engine::world::api
