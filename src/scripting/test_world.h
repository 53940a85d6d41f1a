#pragma once
// What the `test` module's functions do to the World lent to a mod's test: tapping where a
// world point shows, stepping time, clicking by text, and then running the callbacks these
// made due, each after the World is released, since callbacks borrow it themselves.
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/world/world.h"
#include "rune/vm.h"

namespace scripting {

// Appends where (x, y, z) shows to the lent World's taps; "({}, {}, {}) isn't on screen".
base::Status world_to_screen_point(double x, double y, double z);

// Ends the lent World's input frame, ticks it by `dt` and takes the running mod's callbacks
// that became due: Button edges first, then timers, arrivals and queued callbacks.
std::vector<engine::world::CallbackEntry> test_step_world(double dt);

// Clicks what `text` names and takes every queued callback of the running mod; fails with
// "no button {} in any panel; there's {}" when nothing matched (the taken ones are dropped).
base::Result<std::vector<engine::world::CallbackEntry>> test_click_button(std::string_view text);

// Runs the callbacks in order; the first failure stops the rest: "in {label}: {message}".
base::Status run_pending_callbacks(rune::Vm& vm, std::vector<engine::world::CallbackEntry> callbacks);

}  // namespace scripting
