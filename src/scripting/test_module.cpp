/*
 * Builds the script module through which a mod's test drives its World. Each entry joins a name,
 * parameter names and doc lines to the lambda that does the work. `step` and `click` go in two
 * stages: a helper takes the due callbacks while it holds the World, and run_pending_callbacks
 * runs them after its release, because callbacks borrow the World themselves.
 */
#include "scripting/test_module.h"

#include <cmath>
#include <string_view>

#include "engine/world/api/native_fn.h"
#include "engine/world/clicks.h"
#include "engine/world/script_access.h"
#include "scripting/test_world.h"

namespace scripting {

using engine::world::World;

rune::Module test_module() {
    using engine::world::api::native;
    const engine::world::api::NativeFn functions[] = {
        native("screen", {"width", "height"},
               {" Sets the test's game view to `width` x `height` points (floats; 1.0 at least). Returns ()."},
               [](double width, double height) {
                   // fmax returns the other operand for a NaN, so a NaN size becomes 1.0, just as
                   // zero or a negative one does.
                   engine::world::with_world([&](World& world) {
                       world.screen_size = {std::fmax(width, 1.0), std::fmax(height, 1.0)};
                   });
               }),
        native("tap", {"x", "y"},
               {" Taps the game view at the point (floats): `pointer::taps()` lists it until the next",
                " `test::step`. Returns ()."},
               [](double x, double y) {
                   // A tap is only added to the input list here; no callback runs until the test
                   // asks for a step.
                   engine::world::with_world([&](World& world) { world.keys.taps.emplace_back(x, y); });
               }),
        native("tap_world", {"x", "y", "z"},
               {" Taps where the world point (floats) shows on screen; fails when it is off screen.", " Returns ()."},
               [](double x, double y, double z) { return world_to_screen_point(x, y, z); }),
        native("step", {"dt"},
               {" Ends this frame's input, moves time on by the float `dt` seconds and runs the timers and",
                " key callbacks that come due. Returns ()."},
               [](rune::Vm& vm, double dt) { return run_pending_callbacks(vm, test_step_world(dt)); }),
        native("click", {"text"},
               {" Presses the button, card or tile whose text begins with `text` (or the screen element",
                " `#id`) and runs its callback; fails when there is none. Returns ()."},
               [](rune::Vm& vm, std::string_view text) -> base::Status {
                   // TRY returns early when nothing matched, so the error reaches the script and
                   // no callback runs.
                   return run_pending_callbacks(vm, TRY(test_click_button(text)));
               }),
        native("panel_text", {}, {" What the panels and open screens show: a list of strings, one per text."},
               [] { return engine::world::with_world([](World& world) { return engine::world::panel_text(world); }); }),
    };
    rune::Module m("test");
    // A refused registration stays in the module's status, which the install reports.
    (void)engine::world::api::add_functions(m, functions);
    return m;
}

}  // namespace scripting
