/*
 * Gives scripts Buttons, which gather one or more input names, and a Direction for steering. key,
 * pad, action and button turn a script's words into an id and a list of source names, then go
 * through button_of to the World for the Button. The query methods later compare those sources
 * with the World's key state, so the answer depends on the frame in which they are called.
 * register_input installs the functions first, then the two types with their methods.
 */
#include "engine/world/api/input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "engine/world/api/root_module.h"
#include "rune/value_format.h"
#include "rune/value_view.h"

namespace engine::world::api {
namespace {

using rune::Value;
using ButtonResult = base::Result<rune::Shared<Button>>;

// Entries must be lower case, because pad lowers the script's name before it searches; the error
// message lists them in this order.
constexpr std::array<std::string_view, 17> kPadButtons{"a",  "b",  "x",     "y",    "lb",   "rb", "lt",   "rt",   "l3",
                                                       "r3", "start", "back", "home", "up", "down", "left", "right"};

// The native type is looked up from the running Vm at call time, not while registering, which lets
// the functions be installed ahead of the Button type. The prefix in the id keeps equal names
// apart: a key and an action both named "f" become key:f and action:f.
ButtonResult button_of(rune::Vm& vm, std::string_view id, std::vector<std::string> sources) {
    const NativeTypeRef type = vm.context().native_type<Button>();
    return with_world([&](World& world) { return world.button_for(type, id, std::move(sources)); });
}

// "Left Shift" gives the id "key:left shift" and the single source "left shift", without a prefix;
// a pad source keeps its "pad:".
ButtonResult key(rune::Vm& vm, std::string_view name) {
    std::string lower = base::to_lower(name);
    return button_of(vm, "key:" + lower, {lower});
}

ButtonResult pad(rune::Vm& vm, std::string_view name) {
    const std::string lower = base::to_lower(name);
    if (std::ranges::find(kPadButtons, lower) == kPadButtons.end())
        return base::fail(fmt::format("no gamepad button called {}: there's {}", quoted_name(lower),
                                      fmt::join(kPadButtons, ", ")));
    return button_of(vm, "pad:" + lower, {"pad:" + lower});
}

// The trimmed, lower-cased name of an input binding.
std::string input_name(std::string_view text) { return base::to_lower(base::trim_unicode(text)); }

// The name "Dash" with the defaults ["F", " ", "pad:B"] gives the id action:dash and the sources f
// and pad:b. Order is kept and duplicates are not removed.
ButtonResult action(rune::Vm& vm, std::string_view name, const Value& defaults) {
    const std::string id = input_name(name);
    if (id.empty()) return base::fail("action name must not be empty");
    const rune::ValueView view = rune::value_view(defaults);
    std::vector<std::string> sources;
    // A blank name is skipped here, not refused; the emptiness check further down catches defaults
    // that hold nothing else.
    const auto add = [&](std::string_view text) {
        if (std::string source = input_name(text); !source.empty()) sources.push_back(std::move(source));
    };
    // A single string is taken as a list of one.
    if (view.kind == rune::ValueView::Kind::Text) {
        add(view.text);
    } else if (view.kind == rune::ValueView::Kind::List) {
        // An item of another type fails the whole call before button_of is reached, so no Button
        // is requested with part of its sources.
        for (const Value& item : view.items) {
            const rune::ValueView element = rune::value_view(item);
            if (element.kind != rune::ValueView::Kind::Text)
                return base::fail("action defaults must be input names like [\"F\", \"pad:b\"]");
            add(element.text);
        }
    } else {
        return base::fail("action defaults must be a list of input names like [\"F\", \"pad:b\"]");
    }
    if (sources.empty()) return base::fail("action needs at least one default input name");
    return button_of(vm, "action:" + id, std::move(sources));
}

ButtonResult button(rune::Vm& vm, std::string_view name) {
    const std::string lower = base::to_lower(name);
    // The table is searched with the lower-cased name, so an entry has to be lower case to be
    // found.
    const auto found = std::ranges::find(kNamedActions, lower, &NamedAction::name);
    if (found == kNamedActions.end()) {
        std::vector<std::string_view> names;
        for (const NamedAction& named : kNamedActions) names.push_back(named.name);
        return base::fail(fmt::format(
            "no button called {}: there's {}. For one key use key(\"{}\"), for a gamepad button pad(\"a\").",
            quoted_name(lower), fmt::join(names, ", "), lower));
    }
    std::vector<std::string> sources(found->inputs().begin(), found->inputs().end());
    return button_of(vm, "button:" + lower, std::move(sources));
}

Direction movement() {
    const glm::dvec2 direction = with_world([](const World& world) { return movement_direction(world); });
    return {direction.x, direction.y};
}

// One source that is down is enough, so letting go of one of two held keys leaves the button held.
bool button_held(const Button& button) {
    return with_world([&](const World& world) {
        return std::ranges::any_of(button.sources, [&](const std::string& s) { return world.keys.held.contains(s); });
    });
}

// button_edge takes the sources together and returns a pair: first is the press, second the
// release.
bool button_pressed(const Button& button) {
    return with_world([&](const World& world) { return button_edge(button.sources, world).first; });
}

bool button_released(const Button& button) {
    return with_world([&](const World& world) { return button_edge(button.sources, world).second; });
}

// Seconds since the earliest of its sources that is down now went down; 0 while none is.
double button_held_time(const Button& button) {
    return with_world([&](const World& world) {
        // Stays empty until a source with a press time turns up, which tells a press at clock 0
        // from no press. With presses at 10.5 and 11.0 and the clock at 12.0, the result is 1.5.
        std::optional<double> earliest;
        for (const std::string& source : button.sources)
            if (const auto at = world.keys.press_times.find(source); at != world.keys.press_times.end())
                earliest = std::min(earliest.value_or(at->second), at->second);
        return earliest ? world.keys.clock - *earliest : 0.0;
    });
}

}  // namespace

bool held(std::string_view key) {
    return with_world([&](const World& world) { return world.input_held(key); });
}

bool pressed(std::string_view key) {
    return with_world([&](const World& world) { return world.input_pressed(key); });
}

// The name becomes a rune key and is printed in rune's debug form, which supplies the quotes and
// escapes.
std::string quoted_name(std::string_view name) {
    std::string out;
    rune::debug(rune::bind::to_key(name), out);
    return out;
}

base::Status register_input(rune::Module& root) {
    const NativeFn functions[] = {
        native("button", {"name"}, {" A named action: Space, pad A and the touch Jump button for \"jump\", and so on."},
               button),
        native("action", {"name", "defaults"},
               {" Declares or retrieves a custom named action bound to one or more default inputs",
                " (keys like `\"Left Shift\"`, gamepad buttons like `\"pad:b\"`, or touch buttons).",
                " Returns a `Button` whose `held()`, `pressed()`, `released()`, `when_pressed`, and",
                " `when_released` work across all its bindings."},
               action),
        native("key", {"name"},
               {" One keyboard key, by its SDL name: \"F\", \"Space\", \"Left Shift\", \"Up\", \"Return\", \"Tab\"."},
               key),
        native("pad", {"name"},
               {" One gamepad button (any connected pad): a b x y, lb rb lt rt, l3 r3, start back home,",
                " up down left right (the d-pad)."},
               pad),
        native("movement", {},
               {" Where the player wants to go: a Direction (`.x` right, `.y` forward, `.length()` 0..1)",
                " from WASD/arrows, a gamepad's left stick or the touch stick, whichever is in use."},
               movement),
    };
    TRY_VOID(add_functions(root, functions));

    // There are getters but no setters, so these registrations let a script read a Direction, not
    // assign to it.
    root.type<Direction>("Direction")
        .getter("x", [](const Direction& d) { return d.x; })
        .getter("y", [](const Direction& d) { return d.y; })
        .fields({"x", "y"})
        .meanings({{"x", "How far right the player steers, -1.0 to 1.0."},
                   {"y", "How far forward the player steers, -1.0 (back) to 1.0."}});
    // The chained calls above return no status of their own; a failure among them is picked up
    // here, before methods are added to the type.
    TRY_VOID(root.status());
    const NativeFn direction_methods[] = {
        native("length", {"self"}, {" How far the stick is pushed, 0..1 (keys give 0 or 1)."},
               [](const Direction& d) { return std::hypot(d.x, d.y); }),
    };
    TRY_VOID(add_methods(root, root_type_info("Direction"), direction_methods));

    // The setters store whatever value they are given; () means there is nothing to run.
    root.type<Button>("Button")
        .getter("when_pressed", [](const Button& b) { return b.when_pressed; })
        .setter("when_pressed", [](Button& b, const Value& f) { b.when_pressed = f; })
        .getter("when_released", [](const Button& b) { return b.when_released; })
        .setter("when_released", [](Button& b, const Value& f) { b.when_released = f; })
        .fields({"when_pressed", "when_released", "sources"})
        .meanings({{"when_pressed", "What runs when any of its keys or buttons goes down, `()` for nothing."},
                   {"when_released", "What runs when it comes up again, `()` for nothing."}});
    TRY_VOID(root.status());
    const NativeFn button_methods[] = {
        native("held", {"self"}, {" True while any of its keys or buttons is down."}, button_held),
        native("pressed", {"self"}, {" True only on the frame it went down."}, button_pressed),
        native("released", {"self"}, {" True only on the frame it came up."}, button_released),
        native("held_time", {"self"}, {" Seconds it has been held down (a float), 0.0 while up."}, button_held_time),
    };
    return add_methods(root, root_type_info("Button"), button_methods);
}

}  // namespace engine::world::api
