/*
 * Turns one script object from a guide into changes on the World. guide_send reads it through
 * Command, picks a branch by its `kind` and hands over to a helper, which resolves names, points
 * and states before it touches the World. Points come from guide_point, where a selector outranks
 * coordinates. World::guide_keys is the state shared between calls: it lists the inputs a "down"
 * left pressed, and a later "up" or tap of the same name takes them off.
 */
#include "engine/world/guide_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/world/clicks.h"
#include "engine/world/guide_targets.h"
#include "engine/world/world.h"
#include "rune/value_helpers.h"

namespace engine::world {
namespace {

// A command object's fields by the reading rules: a text only from a string, a number from a
// float or an integer that a double holds sensibly, the `open` flag true unless it is false.
class Command {
public:
    explicit Command(rune::ObjectFields fields) : fields_(fields) {}

    std::optional<std::string_view> text(std::string_view key) const {
        const rune::Value* value = find(key);
        if (!value || !value->is(rune::Kind::String)) return std::nullopt;
        const auto text = rune::read_text(*value);
        return text ? std::optional(*text) : std::nullopt;
    }

    // A number that is not finite counts as absent too, so no NaN reaches the taps or the stick.
    std::optional<double> number(std::string_view key) const {
        const rune::Value* value = find(key);
        if (!value) return std::nullopt;
        std::optional<double> n;
        switch (value->tag()) {
        case rune::Tag::F64: n = value->as_f64(); break;
        case rune::Tag::I64: n = static_cast<double>(value->as_i64()); break;
        case rune::Tag::U64:
            // A U64 above 9223372036854775807 leaves `n` empty and so reads as absent.
            if (value->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                n = static_cast<double>(value->as_u64());
            break;
        default: break;
        }
        return n && std::isfinite(*n) ? n : std::nullopt;
    }

    // A missing field or one of another type, such as the integer 0, reads as true, so a bare log
    // or editor command sets its flag.
    bool open() const {
        const rune::Value* value = find("open");
        return !(value && value->tag() == rune::Tag::Bool && !value->as_bool());
    }

private:
    // The first field with the key wins. A missing one gives null, which each reader treats as
    // absent rather than as an error.
    const rune::Value* find(std::string_view key) const {
        const auto field = std::ranges::find(fields_, key, &rune::ObjectField::key);
        return field == fields_.end() ? nullptr : &field->value();
    }
    rune::ObjectFields fields_;
};

void forget_held(World& world, const std::string& name) { std::erase(world.guide_keys, name); }

// "tap" presses and lets go within the call; "down" holds until "up" or clear_input.
base::Result<bool> apply_state(World& world, const std::string& name, std::string_view state) {
    if (state == "tap") {
        world.press_input(name);
        world.release_input(name);
        // A tap also ends an earlier "down" of the same input: release_input has just let it go,
        // and leaving the name listed would claim a hold that is over.
        forget_held(world, name);
    } else if (state == "down") {
        world.press_input(name);
        if (std::ranges::find(world.guide_keys, name) == world.guide_keys.end()) world.guide_keys.push_back(name);
    } else if (state == "up") {
        world.release_input(name);
        forget_held(world, name);
    } else {
        return base::fail(fmt::format("unknown button/key state '{}' (use tap, down, or up)", state));
    }
    return true;
}

// A missing or non-string `state` means "tap". The name is converted the same way for each state,
// so an "up" for "Jump" finds what a "down" for "jump" listed.
base::Result<bool> press(World& world, const Command& command, bool button) {
    const auto name = command.text("name");
    if (!name) return base::fail("button/key command requires `name`");
    const std::string input = button ? guide_button_inputs(*name) : base::to_lower(*name);
    return apply_state(world, input, command.text("state").value_or("tap"));
}

bool tap(World& world, const Command& command) {
    const auto at = guide_point(world, command.text("target"), command.number("x"), command.number("y"));
    if (!at) return false;
    world.keys.taps.push_back(*at);
    world.push_pointer_event("start", at->x, at->y);
    world.push_pointer_event("end", at->x, at->y);
    return true;
}

bool drag(World& world, const Command& command) {
    const auto from = guide_point(world, command.text("from"), command.number("from_x"), command.number("from_y"));
    const auto to = guide_point(world, command.text("to"), command.number("to_x"), command.number("to_y"));
    // Both ends are resolved before the first event is pushed, so a drag that lacks one never
    // leaves a "start" without its "end".
    if (!from || !to) return false;
    const glm::dvec2 middle = (*from + *to) * 0.5;
    world.push_pointer_event("start", from->x, from->y);
    world.push_pointer_event("move", middle.x, middle.y);
    world.push_pointer_event("move", to->x, to->y);
    world.push_pointer_event("end", to->x, to->y);
    return true;
}

// The stick never goes past length 1.
void move(World& world, const Command& command) {
    // A missing axis is 0, so a move without numbers centres the stick.
    glm::dvec2 stick(command.number("x").value_or(0), command.number("y").value_or(0));
    const double length = std::hypot(stick.x, stick.y);
    // Scaling keeps the direction: (3, 4) has length 5 and becomes (0.6, 0.8), while (0.3, 0.4)
    // stays as it is. Length 0 never reaches the division.
    if (length > 1) stick /= length;
    world.keys.guide_stick = stick;
}

}  // namespace

std::string guide_button_inputs(std::string_view name) {
    std::string lowered = base::to_lower(name);
    const auto action = std::ranges::find(kNamedActions, lowered, &NamedAction::name);
    // Only the action's first input is used, and front() needs the list to have one.
    return action == kNamedActions.end() ? lowered : std::string(action->inputs().front());
}

std::optional<glm::dvec2> guide_point(const World& world, std::optional<std::string_view> selector,
                                      std::optional<double> x, std::optional<double> y) {
    // A selector that finds nothing is no failure here: the coordinates are tried next.
    if (selector)
        if (const std::optional<GuideTarget> target = guide_target(world, *selector))
            return glm::dvec2(target->x + target->w * 0.5, target->y + target->h * 0.5);
    if (!x || !y) return std::nullopt;
    // In a view of 800 by 600, (0.5, 0.5) becomes (400, 300) and (1, 1) the far corner (800, 600).
    // One value outside the range makes both plain points, so (0.5, 20) stays as given.
    const bool fractions = *x >= 0 && *x <= 1 && *y >= 0 && *y <= 1;
    return fractions ? glm::dvec2(*x, *y) * world.screen_size : glm::dvec2(*x, *y);
}

bool guide_click(World& world, std::string_view selector) {
    std::string query;
    // The ":#" is looked for first and anywhere in the selector: "hud:#ok" becomes "#ok".
    if (const std::size_t split = selector.find(":#"); split != std::string_view::npos)
        query = "#" + std::string(selector.substr(split + 2));
    else if (selector.starts_with("text:"))
        query = selector.substr(5);
    else if (selector.starts_with("label:"))
        query = selector.substr(6);
    else
        query = selector;
    return run_when_clicked(world, query);
}

base::Result<bool> guide_send(World& world, const rune::Value& value) {
    const auto fields = rune::read_fields(value);
    if (!fields) return base::fail(R"(guide::send expects an object like #{ kind: "button", name: "jump" })");
    const Command command(*fields);
    const auto kind = command.text("kind");
    if (!kind) return base::fail("guide::send requires a `kind` string");
    if (*kind == "tap") return tap(world, command);
    if (*kind == "drag") return drag(world, command);
    if (*kind == "move") {
        move(world, command);
        return true;
    }
    if (*kind == "key") return press(world, command, false);
    if (*kind == "button") return press(world, command, true);
    if (*kind == "log") {
        world.app_flags.log_shown = command.open();
        return true;
    }
    if (*kind == "editor") {
        world.app_flags.editor_shown = command.open();
        return true;
    }
    if (*kind == "click") {
        const auto target = command.text("target");
        if (!target) return base::fail("click command requires `target`");
        return guide_click(world, *target);
    }
    if (*kind == "experience") {
        const auto name = command.text("name");
        if (!name) return base::fail("experience command requires `name`");
        // The switch is only recorded as a request; a later command overwrites the name.
        world.open_experience_request = std::string(*name);
        return true;
    }
    return base::fail(fmt::format("unknown guide command kind '{}'", *kind));
}

}  // namespace engine::world
