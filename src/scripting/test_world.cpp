#include "scripting/test_world.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <string>


#include "base/float_digits.h"
#include "engine/audio/mixer.h"
#include "engine/world/api/pointer_module.h"
#include "engine/world/clicks.h"
#include "engine/world/expect_callback.h"
#include "engine/world/script_access.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"

namespace scripting {
namespace {

using engine::world::CallbackEntry;
using engine::world::World;

// The shortest decimal that reads back as the same double, never with an exponent: the
// shortest digits, with the decimal point moved to where the exponent puts it (1e23 is a 1
// and 23 zeros, not the 24 digits of the double's exact value).
std::string plain_number(double value) {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    if (value == 0) return "0";
    const base::FloatDigits shortest = base::shortest_digits(value);
    const std::string& digits = shortest.digits;
    const int point = shortest.point;  // digits before the decimal point
    std::string out = shortest.negative ? "-" : "";
    if (point <= 0) out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    else if (static_cast<size_t>(point) >= digits.size()) out += digits + std::string(point - digits.size(), '0');
    else out += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    return out;
}

// A text as scripts print it with `{:?}`: quoted, with escapes.
std::string quoted(const std::string& text) {
    std::string out;
    rune::debug(rune::make_string(text), out);
    return out;
}

}  // namespace

base::Status world_to_screen_point(double x, double y, double z) {
    return engine::world::with_world([&](World& world) -> base::Status {
        const std::optional<glm::dvec2> at = engine::world::api::project_point(world, {x, y, z});
        if (!at)
            return base::fail(
                fmt::format("({}, {}, {}) isn't on screen", plain_number(x), plain_number(y), plain_number(z)));
        world.keys.taps.push_back(*at);
        return {};
    });
}

std::vector<CallbackEntry> test_step_world(double dt) {
    return engine::world::with_world([&](World& world) {
        world.end_input_frame();
        world.tick(dt);
        // No device plays a test's World: its sounds move on here, by the same time.
        engine::audio::play_silently(*world.mixer, dt);
        std::vector<CallbackEntry> due = world.button_events(world.current_mod);
        for (CallbackEntry& entry : world.take_mod_callbacks(world.current_mod)) due.push_back(std::move(entry));
        return due;
    });
}

base::Result<std::vector<CallbackEntry>> test_click_button(std::string_view text) {
    return engine::world::with_world([&](World& world) -> base::Result<std::vector<CallbackEntry>> {
        const bool clicked = engine::world::click_target(world, text);
        std::vector<CallbackEntry> taken;
        std::erase_if(world.callback_queue, [&](engine::world::QueuedCallback& entry) {
            if (entry.owner != world.current_mod) return false;
            taken.push_back({std::move(entry.handler), std::move(entry.callback)});
            return true;
        });
        if (clicked) return taken;
        std::vector<std::string> shown;
        for (const std::string& text_shown : engine::world::panel_text(world)) shown.push_back(quoted(text_shown));
        return base::fail(fmt::format("no button {} in any panel; there's [{}]", quoted(std::string(text)),
                                      fmt::join(shown, ", ")));
    });
}

base::Status run_pending_callbacks(rune::Vm& vm, std::vector<CallbackEntry> callbacks) {
    for (const CallbackEntry& entry : callbacks) {
        auto result = engine::world::expect_callback(vm, entry.handler, entry.callback);
        if (!result) return base::fail(fmt::format("in {}: {}", entry.handler, result.error()));
    }
    return {};
}

}  // namespace scripting
