/*
 * Registers the script functions `after` and `every`, the Timer type they return with its methods,
 * and the motion methods of Actor. Both functions go through `schedule`, which adds a timer to the
 * lent World; they differ only in the repeat flag. Registration stops at the first failing step,
 * and that step's status is returned.
 */
#include <utility>

#include "engine/world/api/root_module.h"

namespace engine::world::api {
namespace {

using rune::Value;

// Nothing runs now: the earliest firing is at the owning mod's next callback pass.
base::Result<rune::Shared<Timer>> schedule(rune::Vm& vm, double seconds, bool repeat, const Value& f) {
    const NativeTypeRef type = vm.context().native_type<Timer>();
    return with_world([&](World& world) { return world.add_timer(type, seconds, repeat, f); });
}

}  // namespace

base::Status register_timers(rune::Module& root) {
    const NativeFn functions[] = {
        native("after", {"seconds", "f"},
               {" Runs `f` once, `seconds` from now. Returns a Timer (`stop()` to cancel)."},
               [](rune::Vm& vm, double seconds, const Value& f) { return schedule(vm, seconds, false, f); }),
        native("every", {"seconds", "f"},
               {" Runs `f` every `seconds` until the Timer it returns is stopped (or the mod reloads)."},
               [](rune::Vm& vm, double seconds, const Value& f) { return schedule(vm, seconds, true, f); }),
    };
    TRY_VOID(add_functions(root, functions));

    root.type<Timer>("Timer")
        .getter("seconds", [](const Timer& t) { return t.seconds; })
        .setter("seconds", [](Timer& t, double seconds) { t.seconds = seconds; })
        .fields({"seconds", "repeat", "due", "active", "f"})
        .meanings({{"seconds", "The delay of `after` or the interval of `every`, as given; a new value counts from the next run."}});
    // A failed type registration ends here, before methods are attached to it.
    TRY_VOID(root.status());
    // `stop` only clears `active` and removes nothing here, so a script that kept the handle can
    // still ask `active()` and read its fields.
    const NativeFn methods[] = {
        native("stop", {"self"}, {" Stops the timer: its function runs no more. Returns ()."},
               [](Timer& t) { t.active = false; }),
        native("active", {"self"}, {" True until the timer is stopped or a one-shot timer has run."},
               [](const Timer& t) { return t.active; }),
    };
    TRY_VOID(add_methods(root, root_type_info("Timer"), methods));
    // Actor is looked up by name here, so its type information must be available by now.
    return add_methods(root, root_type_info("Actor"), actor_motion_methods());
}

}  // namespace engine::world::api
