#include "scripting/test_module.h"

#include <cmath>
#include <string_view>

#include "engine/world/clicks.h"
#include "engine/world/script_access.h"
#include "scripting/test_world.h"

namespace scripting {

using engine::world::World;

rune::Module test_module() {
    rune::Module m("test");
    m.function("screen", [](double width, double height) {
        engine::world::with_world([&](World& world) {
            world.screen_size = {std::fmax(width, 1.0), std::fmax(height, 1.0)};
        });
    });
    m.function("tap", [](double x, double y) {
        engine::world::with_world([&](World& world) { world.keys.taps.emplace_back(x, y); });
    });
    m.function("tap_world", [](double x, double y, double z) { return world_to_screen_point(x, y, z); });
    m.function("step", [](rune::Vm& vm, double dt) { return run_pending_callbacks(vm, test_step_world(dt)); });
    m.function("click", [](rune::Vm& vm, std::string_view text) -> base::Status {
        return run_pending_callbacks(vm, TRY(test_click_button(text)));
    });
    m.function("panel_text", [] {
        return engine::world::with_world([](World& world) { return engine::world::panel_text(world); });
    });
    return m;
}

}  // namespace scripting
